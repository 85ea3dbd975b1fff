#include "host/song_pass.h"

#include "host/pass_tracker.h"
#include "player/player_state.h"

namespace host {

namespace {
constexpr machine::Ticks kStep = machine::kTimerClockHz / 10;  // 100 ms of song at a time
}

SongPass MeasurePass(const MachineOptions& options, const std::filesystem::path& module,
                     double maxSeconds) {
  ModuleSession session(options, module, /*withCard=*/false);
  SongPass pass;
  PassTracker tracker = PassTracker::ForLoadedSong();
  bool ended = false;
  machine::Ticks endTime = 0;
  session.Start([&](const RowStart& r) {
    if (ended) return;
    if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack)) {
      ended = true;
      endTime = r.time;
      return;
    }
    pass.rows.push_back(r);
    if (r.halted) {
      // The song stops on this row: nothing more is played.
      pass.halted = true;
      ended = true;
      endTime = r.time;
    }
  });
  const auto limit = static_cast<machine::Ticks>(maxSeconds * machine::kTimerClockHz);
  const machine::Ticks begin = session.machine().clock().Now();
  while (!ended) {
    if (veska::speed == 0) {
      // Halted before any row started (an initial speed of 0).
      pass.halted = true;
      break;
    }
    session.Advance(kStep);
    const machine::Ticks now = session.machine().clock().Now();
    if (!ended && now - begin > limit) {
      ended = true;
      endTime = now;
    }
  }
  if (!pass.rows.empty() && ended) pass.length = endTime - pass.rows.front().time;
  return pass;
}

}  // namespace host
