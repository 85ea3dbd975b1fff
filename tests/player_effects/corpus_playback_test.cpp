// Every corpus module played for a minute of ticks: the effects keep every channel's volume,
// card volume, vibrato position and running effect within their ranges on real song data
// (the sanitizer builds also catch any undefined arithmetic on the way).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gus/gus.h"
#include "loader/load_module.h"
#include "machine/machine.h"
#include "platform/binding.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace veska_test {
namespace {

using namespace veska;

constexpr int kTicks = 3000;  // a minute at tempo 125

std::vector<std::filesystem::path> CorpusModules() {
  // The environment may point at the corpus when the tree is checked out elsewhere.
  const char* corpus = std::getenv("VESKA_CORPUS_DIR");
  const std::filesystem::path dir =
      std::filesystem::path(corpus ? corpus : VESKA_CORPUS_DIR) / "modules";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first channel whose state is out of range, or -1.
int ChannelOutOfRange() {
  for (int c = 0; c < activeChannels && c < kMaxChannels; ++c) {
    const ChannelState& ch = channels[c];
    const bool cardVolumeOk = ch.gusVolume == 0 || (ch.gusVolume >= 20000 && ch.gusVolume <= 64512);
    const bool effectOk = ch.effect <= kEffectGlobalVolume || ch.effect == kEffectNone;
    if (ch.volume > 64 || !cardVolumeOk || ch.vibratoPos > 63 || !effectOk) return c;
  }
  return -1;
}

TEST(CorpusPlaybackTest, ChannelStateStaysInRange) {
  const std::vector<std::filesystem::path> modules = CorpusModules();
  ASSERT_FALSE(modules.empty()) << "no modules in " << VESKA_CORPUS_DIR << "/modules";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("veska_effects_corpus_" + std::to_string(::getpid()));
  for (const auto& module : modules) {
    SCOPED_TRACE(module.filename().string());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(module, dir / "veska.wav");
    machine::MachineConfig config;
    config.dataDir = dir;
    machine::Machine pc(config);
    platform::BindMachine(&pc);
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("veska.wav");
    ASSERT_EQ(loadError, 0);
    PlayerStart();
    for (int t = 0; t < kTicks; ++t) {
      PlayerTick();
      const int bad = ChannelOutOfRange();
      if (bad >= 0) {
        ADD_FAILURE() << "channel " << bad << " after tick " << t << " at order " << int{orderPos}
                      << " row " << int{row} << ": volume " << channels[bad].volume
                      << " card volume " << channels[bad].gusVolume << " effect "
                      << int{channels[bad].effect};
        break;
      }
    }
    PlayerStop();
    PlayerUnload();
    platform::BindMachine(nullptr);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veska_test
