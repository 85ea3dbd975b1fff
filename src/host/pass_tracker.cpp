/*
 * Each row start is checked against the rows already seen in this pass; a wrap or a row seen
 * before, outside a running pattern loop, ends the pass and clears the record. Rows must be
 * reported in play order, since each is judged against the one before.
 */
#include "host/pass_tracker.h"

#include <algorithm>

#include "player/player_state.h"

namespace host {

PassTracker PassTracker::ForLoadedSong() {
  const int count = std::clamp<int>(veska::orderCount, 1, veska::kOrderListSize);
  int first = 0;
  while (first < count - 1 && veska::orderList[first] == veska::kOrderSkip) ++first;
  int last = count - 1;
  while (last > first && veska::orderList[last] == veska::kOrderSkip) --last;
  return PassTracker(static_cast<uint8_t>(first), static_cast<uint8_t>(last));
}

void PassTracker::Reset() {
  visited_.reset();
  started_ = false;
  replaying_ = false;
}

bool PassTracker::OnRowStart(uint8_t order, uint8_t row, bool loopedBack, bool jumpedBack) {
  // One bit per order and row: order 2, row 5 is bit 517.
  const std::size_t key = static_cast<std::size_t>(order) * 256 + row;
  const bool replay = replaying_ && order == loopOrder_ && row <= loopEnd_;
  if (!replay) replaying_ = false;
  // With a single playing position every row would look like a wrap, so there only a row played
  // before ends the pass.
  const bool wrapped = started_ && !previousJumpedBack_ && firstOrder_ != lastOrder_ &&
                       previousOrder_ == lastOrder_ && order == firstOrder_;
  const bool ended = wrapped || (visited_.test(key) && !replay);
  if (ended) Reset();
  started_ = true;
  previousOrder_ = order;
  previousJumpedBack_ = jumpedBack;
  visited_.set(key);
  if (loopedBack) {
    // A new loop starts its range at this row; a loop already replaying in the same order can only
    // extend it.
    if (!replaying_ || loopOrder_ != order) loopEnd_ = row;
    loopEnd_ = std::max(loopEnd_, row);
    loopOrder_ = order;
    replaying_ = true;
  }
  return ended;
}

}  // namespace host
