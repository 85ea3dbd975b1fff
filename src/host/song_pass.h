// Plays one pass of a song on a machine without a card (same timing, no sound) to learn its
// rows and length.
#pragma once
#include <filesystem>
#include <vector>

#include "host/module_session.h"
#include "host/options.h"

namespace host {

struct SongPass {
  std::vector<RowStart> rows;  // every row of the pass, in playing order
  machine::Ticks length = 0;   // from the first row to the end of the pass
  bool halted = false;         // the song stopped itself (speed 0)
};

// At most maxSeconds of song are looked at (a pass longer than that is cut there).
SongPass MeasurePass(const MachineOptions& options, const std::filesystem::path& module,
                     double maxSeconds = 3600);

}  // namespace host
