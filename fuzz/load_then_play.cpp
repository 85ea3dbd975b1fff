// Any bytes as the module, loaded and, when the load succeeds, played on the card model for a
// few seconds of virtual time, so that the row start and both effect passes meet hostile
// patterns, instruments and song variables.
#include "fuzz_machine.h"
#include "gus/gus.h"
#include "loader/load_module.h"
#include "machine/ticks.h"
#include "player/player.h"
#include "player/player_state.h"

namespace {

constexpr uint32_t kPlayedSeconds = 3;
constexpr uint32_t kStepsPerSecond = 70;  // one presentation frame a step

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::DataDir& dir = fuzz::TheDataDir();
  dir.Write("veska.wav", data, size);
  fuzz::OnFreshMachine(fuzz::ConfigFor(dir), [](machine::Machine& m) {
    veska::GusDetect();
    veska::GusReset();
    veska::PlayerInit();
    veska::LoadModule("veska.wav");
    if (veska::loadError != 0) return;
    veska::PlayerStart();
    uint64_t remainder = 0;
    for (uint32_t step = 0; step < kPlayedSeconds * kStepsPerSecond; ++step) {
      remainder += machine::kTimerClockHz;
      m.Advance(remainder / kStepsPerSecond);
      remainder %= kStepsPerSecond;
    }
    veska::PlayerStop();
    veska::PlayerUnload();
    veska::GusShutdown();
  });
  return 0;
}
