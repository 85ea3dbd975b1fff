// What every harness shares: a data directory that holds the input under the program's own
// file name, and a fresh machine bound to the platform for each input, so that inputs reach
// the system through the same DOS file layer as in the program and one input's end (a
// run-time error unwinds from deep inside a loader) leaves nothing behind for the next.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "machine/program_exit.h"
#include "platform/binding.h"

namespace fuzz {

// A private directory, in memory where the host offers one, removed when the process ends.
class DataDir {
 public:
  DataDir() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/veska-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  void Write(const char* name, const uint8_t* data, size_t size) const {
    const std::filesystem::path file = path_ / name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
      std::perror(file.c_str());
      std::abort();
    }
  }

 private:
  std::filesystem::path path_;
};

inline const DataDir& TheDataDir() {
  static const DataDir dir;
  return dir;
}

// Like a PC's conventional memory: enough for any module the loaders accept, so that running
// out is the heap's own error and never the host's.
constexpr uint32_t kHeapLimitBytes = 600 * 1024;

// The smallest card: samples reach the end of its memory sooner, and each machine is cheaper
// to make.
inline machine::MachineConfig ConfigFor(const DataDir& dir, bool withCard = true) {
  machine::MachineConfig config;
  config.dataDir = dir.Path();
  config.heapLimitBytes = kHeapLimitBytes;
  config.gusPresent = withCard;
  config.gusMemoryBytes = 256 * 1024;
  return config;
}

// Runs body on a fresh machine; returns the exit code when the program ended inside it.
template <class Body>
std::optional<int> OnFreshMachine(const machine::MachineConfig& config, Body body) {
  machine::Machine m(config);
  platform::BindMachine(&m);
  std::optional<int> code;
  try {
    body(m);
  } catch (const machine::ProgramExit& e) {
    code = e.code();
  }
  platform::BindMachine(nullptr);
  return code;
}

}  // namespace fuzz
