// The player's clock and sequencer: the timer divisor and the tick countdown, the timer
// interrupt that counts ticks down and chains to the previous handler, and PlayerTick, which
// moves order position, row and tick on and runs row start and the effect passes.
#include "player/sequencer.h"

#include "gus/gus.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "player/pattern_store.h"
#include "player/player_state.h"
#include "player/row_effects.h"
#include "player/row_start.h"
#include "player/tick_effects.h"

namespace veska {

RelaxedWord timerDivisor{kStoppedTimerDivisor};
uint16_t tickInterval;
uint16_t tickCountdown;
uint16_t chainAccumulator;
platform::InterruptHandler previousTimerHandler;
void (*tickObserver)() = nullptr;

namespace {

constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kPitChannel0Port = 0x40;
// Channel 0, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t kPitChannel0Mode3 = 0x36;
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

// The card volume a voice goes back to when its ramp has run out: its channel's.
uint16_t HeldCardVolume(uint8_t voice) {
  return channels[voice].gusVolume;
}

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

void SetTimerDivisor(uint16_t divisor) {
  platform::DisableInterrupts();
  platform::OutPort8(kPitCommandPort, kPitChannel0Mode3);
  platform::OutPort8(kPitChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  platform::OutPort8(kPitChannel0Port, static_cast<uint8_t>(divisor >> 8));
  platform::EnableInterrupts();
}

void TimerInterrupt() {
  GusRefreshVolumes(channelCount, HeldCardVolume);

  // The remainder carries over, so ticks of a fractional length in interrupts average out.
  tickCountdown = static_cast<uint16_t>(tickCountdown - kCountdownPerInterrupt);
  if (tickCountdown < kCountdownPerInterrupt) {
    PlayerTick();
    tickCountdown = static_cast<uint16_t>(tickCountdown + tickInterval);
  }

  platform::EnableInterrupts();

  // The accumulator overflows about 18.2 times a second at the playing divisor: that is when
  // the previous handler keeps the system clock going (and acknowledges the controller itself).
  const uint16_t before = chainAccumulator;
  chainAccumulator = static_cast<uint16_t>(before + timerDivisor);
  if (chainAccumulator < before && previousTimerHandler != nullptr) {
    platform::CallInterruptHandler(previousTimerHandler);
  } else {
    platform::OutPort8(kPicCommandPort, kEndOfInterrupt);
  }
}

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
  if (tickObserver != nullptr) tickObserver();
}

}  // namespace veska
