#include "loader/pattern_store.h"
#include "player/effects.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/row_start.h"

namespace veska {

namespace {

constexpr uint8_t kLastRow = kRowsPerPattern - 1;

// Steps pos (wrapping at 256) past skip markers. False when every entry of the order list is a
// skip marker: there is nothing to play, and the song halts as at speed 0.
bool PassSkipMarkers(uint8_t& pos) {
  for (int n = 0; n < kOrderListSize; ++n) {
    if (orderList[pos] != kOrderSkip) return true;
    pos = static_cast<uint8_t>(pos + 1);
  }
  return false;
}

void Halt() {
  speed = 0;
}

}  // namespace

void PlayerTick() {
  // Position and row are worked out in locals and stored once, so that the main flow never sees
  // a position that is only passed over inside this tick.
  if (orderPos >= orderCount) nextOrderPos = 0;
  if (!PassSkipMarkers(nextOrderPos)) Halt();
  uint8_t pos = nextOrderPos;
  uint8_t r = nextRow;

  if (speed > 0 && tick >= speed) {
    tick = 0;
    if (patternDelay == 0) {
      if (jumpPending == 0) r = static_cast<uint8_t>(r + 1);
      if (r > kLastRow) {
        pos = static_cast<uint8_t>(pos + 1);
        if (!PassSkipMarkers(pos)) Halt();
        r = 0;
      }
    }
    // Also catches a break on the last position at speed 1, where the first tick of the new row
    // comes before the next tick could bring the song back to position 0.
    if (pos > orderCount - 1) {
      pos = 0;
      if (!PassSkipMarkers(pos)) Halt();
    }
  }
  orderPos = pos;
  row = r;

  const uint16_t pattern = orderList[pos];
  nextOrderPos = pos;
  nextRow = r;

  if (speed > 0) {
    tick = static_cast<uint8_t>(tick + 1);
    if (tick == 1) {
      if (patternDelay == 0) {
        patternStore.BeginRow(pattern);
        StartRow();
        RowEffects();
        patternStore.EndRow(pattern);
      } else {
        --patternDelay;
      }
    }
    TickEffects();
  }

  if (nextOrderPos != orderPos) {
    patternStore.AnnounceNextPattern(orderList[nextOrderPos]);
  } else if (row == kLastRow) {
    uint8_t following = static_cast<uint8_t>(orderPos + 1);
    if (following > orderCount - 1) following = 0;
    patternStore.AnnounceNextPattern(orderList[following]);
  }
  if (jumpPending == 1) patternStore.AnnounceNextPattern(orderList[nextOrderPos]);
}

}  // namespace veska
