// Running the veska program with traces, and reading the two trace formats back.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/module_builder.h"

namespace trace_run {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs of the same test from two builds apart.
    std::string name = "veska-traces-" + std::to_string(getpid()) + "-" + info->test_suite_name() +
                       "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const module_builder::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with these arguments; stdout and stderr go to log. Returns the exit code.
inline int RunVeska(const std::vector<std::string>& args, const fs::path& log) {
  std::string command = std::string("'") + VESKA_BINARY + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

struct PortLine {
  uint64_t time = 0;
  std::string context;  // main, irq
  std::string access;   // out8, out16, in8
  unsigned port = 0;
  unsigned value = 0;
  std::string card;

  bool operator==(const PortLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PortLine& l) {
  return os << l.time << " " << l.context << " " << l.access << " 0x" << std::hex << l.port << " 0x"
            << l.value << std::dec << " [" << l.card << "]";
}

// Every line of a port trace but the header and comments (only those of one context, when
// given); each must have all six fields.
inline std::vector<PortLine> ReadPortTrace(const fs::path& path, std::string_view context = {}) {
  std::ifstream in(path);
  std::string line;
  std::vector<PortLine> lines;
  std::getline(in, line);
  EXPECT_EQ(line, "time\tcontext\taccess\tport\tvalue\tcard");
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!context.empty()) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos || line.compare(tab + 1, context.size(), context) != 0) continue;
    }
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 6) {
      ADD_FAILURE() << "port trace line without six fields: " << line;
      continue;
    }
    PortLine p;
    p.time = std::stoull(f[0]);
    p.context = f[1];
    p.access = f[2];
    p.port = static_cast<unsigned>(std::stoul(f[3], nullptr, 16));
    p.value = static_cast<unsigned>(std::stoul(f[4], nullptr, 16));
    p.card = f[5];
    lines.push_back(p);
  }
  return lines;
}

// A tick trace as columns by name, one entry per tick.
struct TickTable {
  std::map<std::string, std::vector<int64_t>> columns;
  std::size_t ticks = 0;

  const std::vector<int64_t>& operator[](const std::string& name) const {
    static const std::vector<int64_t> kNone;
    const auto it = columns.find(name);
    if (it == columns.end()) {
      ADD_FAILURE() << "no column " << name;
      return kNone;
    }
    return it->second;
  }
  // The index of tick t (0-based within the row) of the first time row r of order o plays.
  std::optional<std::size_t> Find(int64_t order, int64_t row, int64_t t) const {
    const auto& o = (*this)["orderPos"];
    const auto& r = (*this)["row"];
    const auto& k = (*this)["tick"];
    for (std::size_t i = 0; i < ticks; ++i) {
      if (o[i] == order && r[i] == row && k[i] == t + 1) return i;
    }
    return std::nullopt;
  }
};

inline TickTable ReadTickTrace(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  TickTable table;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("time\t", 0) == 0) {
      names = SplitTabs(line);
      continue;
    }
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != names.size()) {
      ADD_FAILURE() << "tick trace line of " << f.size() << " fields under a header of "
                    << names.size() << ": " << line;
      continue;
    }
    for (std::size_t i = 0; i < f.size(); ++i) table.columns[names[i]].push_back(std::stoll(f[i]));
    ++table.ticks;
  }
  return table;
}

}  // namespace trace_run
