// The level of every corpus module at the default settings: a full render of one pass clips at
// most 0.001 % of its samples, and the loudness (RMS) lies near libopenmpt's for the same song
// (median difference within 3 dB). Prints the table per module.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/veska_binary.h"

namespace module_player_test {
namespace {

namespace fs = std::filesystem;

// Renders each corpus module twice, once with the host program in a child process and once with
// libopenmpt in this process, and compares the two levels. Worker threads take module indices from
// a shared counter and fill the Level of that index, so the results need no lock. After the join
// the main thread prints the table, checks clipping per module and takes the median of the dB
// differences. A null path means there is no host program, and the test is skipped.
constexpr const char* kBinary = veska_test::kVeskaBinary;

struct Level {
  std::string name;
  uint64_t samples = 0;
  uint64_t clipped = 0;
  double oursDb = 0;  // RMS against full scale
  double peerDb = 0;
  std::string problem;
  double ClippedPercent() const { return samples == 0 ? 0 : 100.0 * clipped / samples; }
};

// Ten times the log of the mean square equals twenty times the log of the RMS. A constant 16384
// has a mean square of 0.25 of full scale, about -6.02 dB. The max keeps an empty buffer from
// dividing 0 by 0.
double RmsDb(const int16_t* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return 10 * std::log10(sum / std::max<std::size_t>(count, 1) / (32768.0 * 32768.0));
}

// One pass at the card's own rate, as a user renders it; the clip count from its summary line.
void RenderOurs(const fs::path& module, const fs::path& out, Level& level) {
  const std::string command = std::string(kBinary) + " render '" + module.string() + "' -o '" +
                              out.string() + "' --native-rate 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string summary;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    summary.append(buffer, n);
  if (pclose(pipe) != 0) {
    level.problem = "render failed: " + summary;
    return;
  }
  const auto at = summary.find(" samples clipped");
  if (at != std::string::npos) {
    // The number lies between the space before it and the match: in "x: 12 samples clipped" the
    // match is at 5, the space before at 2, so two characters are taken from 3. Without such a
    // line the count stays 0.
    const auto start = summary.rfind(' ', at - 1) + 1;
    level.clipped = std::stoull(summary.substr(start, at - start));
  }
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    level.problem = "no output";
    return;
  }
  std::vector<int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  level.samples = samples.size();
  level.oursDb = RmsDb(samples.data(), samples.size());
}

void RenderPeer(const fs::path& module, Level& level) {
  std::ifstream in(module, std::ios::binary);
  openmpt::module peer(in);
  peer.set_repeat_count(0);
  std::vector<int16_t> all, block(2 * 4096);
  // The return value counts stereo frames, so 2 * n values are kept. The rate may differ from our
  // render's, since RMS is a mean and does not grow with the number of samples.
  for (std::size_t n; (n = peer.read_interleaved_stereo(44100, 4096, block.data())) > 0;) {
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
  }
  level.peerDb = RmsDb(all.data(), all.size());
}

TEST(CorpusLevel, NoModuleClipsAndTheLevelIsLibopenmpts) {
  if (kBinary == nullptr) GTEST_SKIP() << "built without the host program";
  std::vector<fs::path> modules;
  for (const auto& entry : fs::directory_iterator(fs::path(VESKA_CORPUS_DIR) / "modules")) {
    modules.push_back(entry.path());
  }
  std::sort(modules.begin(), modules.end());
  ASSERT_GT(modules.size(), 10u);
  const fs::path dir = fs::temp_directory_path() / ("veska_levels_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<Level> levels(modules.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0, which the clamp turns into one worker; 16 gives 8, cut to
  // 6.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The atomic increment hands each index to one worker; a worker stops at its first index
      // past the end.
      for (std::size_t i; (i = next++) < modules.size();) {
        levels[i].name = modules[i].filename().string();
        RenderOurs(modules[i], dir / (std::to_string(i) + ".wav"), levels[i]);
        RenderPeer(modules[i], levels[i]);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  fs::remove_all(dir);

  std::printf("%-48s %10s %9s %9s %9s %8s\n", "module", "clipped", "percent", "ours dB", "peer dB",
              "diff dB");
  std::vector<double> differences;
  for (const Level& l : levels) {
    EXPECT_EQ(l.problem, "") << l.name;
    std::printf("%-48s %10llu %9.5f %9.2f %9.2f %+8.2f\n", l.name.c_str(),
                static_cast<unsigned long long>(l.clipped), l.ClippedPercent(), l.oursDb, l.peerDb,
                l.oursDb - l.peerDb);
    EXPECT_LE(l.ClippedPercent(), 0.001) << l.name;
    differences.push_back(l.oursDb - l.peerDb);
  }
  std::sort(differences.begin(), differences.end());
  const std::size_t n = differences.size();
  // With an odd count both indices name the same element (n = 11: 5 and 5); with an even one they
  // are the middle pair (n = 12: 5 and 6).
  const double median = (differences[(n - 1) / 2] + differences[n / 2]) / 2;
  std::printf("median level against libopenmpt: %+.2f dB\n", median);
  EXPECT_NEAR(median, 0.0, 3.0);
}

}  // namespace
}  // namespace module_player_test
