#include "host/song_pass.h"

#include "host/pass_tracker.h"
#include "player/player_state.h"

namespace host {

namespace {
constexpr machine::Ticks kStep = machine::kTimerClockHz / 100;  // 10 ms of song at a time
}

SongPass MeasurePass(const MachineOptions& options, const std::filesystem::path& module,
                     double maxSeconds) {
  ModuleSession session(options, module, /*withCard=*/false);
  SongPass pass;
  PassTracker tracker;
  bool ended = false;
  machine::Ticks endTime = 0;
  session.Start([&](const RowStart& r) {
    if (ended) return;
    if (tracker.OnRowStart(r.order, r.row, r.loopRunning)) {
      ended = true;
      endTime = r.time;
      return;
    }
    pass.rows.push_back(r);
  });
  const auto limit = static_cast<machine::Ticks>(maxSeconds * machine::kTimerClockHz);
  while (!ended) {
    session.Advance(kStep);
    const machine::Ticks now = session.machine().clock().Now();
    if (veska::speed == 0) {
      // Halted: the pass ends once the last row has had its time.
      pass.halted = true;
      ended = true;
      endTime = now;
    }
    if (!pass.rows.empty() && now - pass.rows.front().time > limit) {
      ended = true;
      endTime = now;
    }
    if (pass.rows.empty() && now > limit) break;
  }
  if (!pass.rows.empty()) pass.length = endTime - pass.rows.front().time;
  return pass;
}

}  // namespace host
