// Whole songs from the corpus, loaded and played by the engine on the emulated timer: the time
// until the song first returns to an earlier order position matches the length that a
// reference player (openmpt123 --info) gives, so orders, rows, speed and tempo, jumps, breaks,
// loops and delays add up as they should.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gus/gus.h"
#include "loader/load_module.h"
#include "machine/machine.h"
#include "platform/binding.h"
#include "player/player.h"
#include "player/player_state.h"

namespace veska::testing {
namespace {

struct SongCase {
  const char* file;
  double seconds;  // openmpt123's duration
};

// Seconds from PlayerStart until orderPos first goes back to an earlier position, sampled
// every 5 ms of virtual time; negative when that does not happen within `limit` seconds.
double SecondsUntilTheSongRepeats(machine::Machine& m, double limit) {
  const machine::Ticks start = m.clock().Now();
  const machine::Ticks step = machine::kTimerClockHz / 200;
  int last = 0;
  while (m.clock().Now() - start < limit * machine::kTimerClockHz) {
    m.Advance(step);
    const int pos = orderPos;
    if (pos >= orderCount) continue;
    if (pos < last) return static_cast<double>(m.clock().Now() - start) / machine::kTimerClockHz;
    last = pos;
  }
  return -1;
}

TEST(SongLengthTest, CorpusSongsLastAsLongAsInAReferencePlayer) {
  const std::filesystem::path dir = std::filesystem::path(VESKA_CORPUS_DIR) / "modules";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing from the checkout";
  const SongCase cases[] = {
      {"clanlib-doc_ancient.mod", 24.613},  // 8 channels
      {"tuxmath-data_game.mod", 136.400},
      {"gweled_autonom.s3m", 115.200},
      {"pathogen_music.s3m", 95.999},
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.file);
    machine::MachineConfig config;
    config.dataDir = dir;
    config.gusPresent = false;  // timing only: no card output to render
    machine::Machine m(config);
    platform::BindMachine(&m);
    PlayerInit();
    LoadModule(c.file);
    ASSERT_EQ(loadError, 0);
    PlayerStart();
    const double seconds = SecondsUntilTheSongRepeats(m, c.seconds * 1.1);
    EXPECT_NEAR(seconds, c.seconds, c.seconds * 0.01);
    PlayerStop();
    PlayerUnload();
    platform::BindMachine(nullptr);
  }
}

}  // namespace
}  // namespace veska::testing
