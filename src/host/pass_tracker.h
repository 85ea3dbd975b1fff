// Decides where one pass of a song ends. A song has no end of its own: it loops for ever.
// A pass ends when the sequencer wraps from the last order position back to the first (by
// running off the end of the last pattern or by a break there), when it jumps or breaks to a
// row it has already played in this pass, or when the song halts (speed 0,
// which the callers see in the sequencer's state). Rows that a running pattern loop replays
// belong to the pass: they are repeats by design, not a return.
#pragma once
#include <bitset>
#include <cstdint>

namespace host {

class PassTracker {
 public:
  // firstOrder and lastOrder are the first and the last order positions that play (skip
  // markers passed over); the wrap from one to the other always ends a pass.
  PassTracker(uint8_t firstOrder, uint8_t lastOrder)
      : firstOrder_(firstOrder), lastOrder_(lastOrder) {}
  // The range of the song loaded in the player now.
  static PassTracker ForLoadedSong();

  // Called for every row as it starts (cells processed); returns true when this row starts a
  // new pass instead, which then counts as its first row. loopedBack tells that this row's
  // effects send the song back by a pattern loop, jumpedBack that they jump to an earlier order
  // position (which is no wrap: such a jump ends the pass only on a row already played).
  bool OnRowStart(uint8_t order, uint8_t row, bool loopedBack, bool jumpedBack);
  void Reset();

 private:
  std::bitset<256 * 256> visited_;
  uint8_t firstOrder_;
  uint8_t lastOrder_;
  bool started_ = false;
  uint8_t previousOrder_ = 0;
  bool previousJumpedBack_ = false;
  // The rows a pattern loop replays: loopOrder_, rows up to loopEnd_.
  bool replaying_ = false;
  uint8_t loopOrder_ = 0;
  uint8_t loopEnd_ = 0;
};

}  // namespace host
