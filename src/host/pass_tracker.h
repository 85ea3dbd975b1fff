// Decides where one pass of a song ends. A song has no end of its own: it loops for ever.
// A pass ends when the sequencer comes back to a row it has already played in this pass (the
// wrap from the last order position to the first, or a jump or break backwards), or when the
// song halts (speed 0). A pattern loop replays rows too, but those repeats belong to the pass.
#pragma once
#include <bitset>
#include <cstdint>

namespace host {

class PassTracker {
 public:
  // Called for every row as it starts (cells processed); returns true when this row starts a
  // new pass instead. loopRunning tells whether the row was reached by a running pattern loop.
  bool OnRowStart(uint8_t order, uint8_t row, bool loopRunning);
  void Reset() { visited_.reset(); }

 private:
  std::bitset<256 * 256> visited_;
};

}  // namespace host
