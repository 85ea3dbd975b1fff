/*
 * Starts the loaded song from order 0, row 0, and does nothing if no song is loaded or one already
 * plays. Channels, voices and sequencing state are made ready first and the timer is hooked last,
 * so the first tick finds everything in place.
 */
#include "gus/gus.h"
#include "loader/pattern_store.h"
#include "platform/interrupts.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/timer_state.h"

namespace veska {

namespace {
// A file without a tempo (0, which would divide by zero) plays at the usual default.
constexpr int16_t kDefaultTempo = 125;
}  // namespace

void PlayerStart() {
  if (loaded == 0 || playing == 1) return;
  playing = 1;

  for (uint16_t c = 0; c < kMaxChannels; ++c) ChannelReset(c);
  // Taken as it is: at speed 0 PlayerTick starts no row.
  speed = initialSpeed;
  tempo = initialTempo <= 0 ? kDefaultTempo : initialTempo;

  const int active = activeChannels < kMaxChannels ? activeChannels : kMaxChannels;
  for (int c = 0; c < active; ++c) channels[c].pan = defaultPan[c];
  for (int c = 0; c < active; ++c) GusSetVoicePan(static_cast<uint8_t>(c), channels[c].pan);
  for (int c = 0; c < active; ++c) GusSetVoiceLoop(static_cast<uint8_t>(c), 2, 0, 0, 1);
  for (int c = 0; c < active; ++c) GusSetVoiceVolume(static_cast<uint8_t>(c), 0);
  for (int c = 0; c < active; ++c) GusSetVoicePosition(static_cast<uint8_t>(c), 0);

  patternDelay = 0;
  loopStartRow = 0;
  loopRunning = 0;
  loopCount = 0;
  jumpPending = 0;
  globalVolume = 64;
  chainAccumulator = 0;
  orderPos = 0;
  row = 0;
  nextOrderPos = 0;
  nextRow = 0;
  tick = 0;

  patternStore.AnnounceNextPattern(orderList[0]);
  patternStore.BeginRow(orderList[0]);

  // No interrupt may arrive between hooking the handler and setting its countdown and divisor.
  platform::DisableInterrupts();
  platform::SetInterruptVector(platform::kTimerVector, TimerInterrupt);
  // Truncated: tempo 125 gives 80 quarter-interrupts and 150 gives 66, where SpeedOrTempo rounds
  // to 67.
  tickInterval = static_cast<uint16_t>(10000 / tempo);
  tickCountdown = tickInterval;
  timerDivisor = kPlayingTimerDivisor;
  SetTimerDivisor(kPlayingTimerDivisor);
  platform::EnableInterrupts();
}

}  // namespace veska
