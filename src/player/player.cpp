// The player's control surface for the main flow: initialising the player and its channels,
// starting the song with the timer interrupt, stopping it and unloading the module.
#include "player/player.h"

#include <cstring>

#include "gus/gus.h"
#include "platform/interrupts.h"
#include "player/pattern_store.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace veska {

namespace {
// The card's smallest active-voice count: the voices that are live before any module loads.
constexpr uint8_t kMinimumVoices = kGusFirstLastVoice + 1;

// Position, row and tick at the song's start, and the next ones with them.
void ToSongStart() {
  orderPos = 0;
  row = 0;
  nextOrderPos = 0;
  nextRow = 0;
  tick = 0;
}

}  // namespace

void ChannelReset(uint16_t channel) {
  if (channel >= kMaxChannels) return;
  ChannelState& ch = channels[channel];
  ch = ChannelState{};
  ch.period = ch.targetPeriod = kPeriodC4;
  ch.note = ch.baseNote = kNoteC4;
  ch.instrument = 0;
  ch.pan = kCentrePan;
  ch.effect = kEffectNone;
}

void PlayerInit() {
  InstallDefaultPatternStore();
  std::memset(orderList, 0, sizeof orderList);
  for (uint16_t c = 0; c < kMaxChannels; ++c) {
    ChannelReset(c);
    GusSetVoicePan(static_cast<uint8_t>(c), channels[c].pan);
  }
  std::memset(instruments, 0, sizeof instruments);

  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoiceLoop(v, kGusModeStopped, 0, 0, 1);
  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoiceVolume(v, 0);
  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoicePan(v, kCentrePan);

  orderCount = 0;
  instrumentCount = 0;
  std::memset(channelSettings, 0, sizeof channelSettings);
  std::memset(defaultPan, 0, sizeof defaultPan);
  initialSpeed = 0;
  initialTempo = 0;
  moduleFormat = 0;
  channelCount = 4;
  activeChannels = 4;

  playing = 0;
  loaded = 0;
  ToSongStart();
  patternDelay = 0;
  globalVolume = kMaxVolume;

  for (uint32_t a = 0; a < kSilenceBytes; ++a) GusPoke(a, 0);
  cardMemoryNext = kFirstSampleAddress;

  previousTimerHandler = platform::GetInterruptVector(platform::kTimerVector);
}

void PlayerStart() {
  if (loaded == 0 || playing == 1) return;
  playing = 1;

  for (uint16_t c = 0; c < kMaxChannels; ++c) ChannelReset(c);
  speed = initialSpeed;
  // A file without a tempo (0, which would divide by zero) plays at the usual one.
  tempo = initialTempo <= 0 ? kDefaultTempo : initialTempo;

  const int active = activeChannels < kMaxChannels ? activeChannels : kMaxChannels;
  for (int c = 0; c < active; ++c) channels[c].pan = defaultPan[c];
  for (int c = 0; c < active; ++c) GusSetVoicePan(static_cast<uint8_t>(c), channels[c].pan);
  for (int c = 0; c < active; ++c)
    GusSetVoiceLoop(static_cast<uint8_t>(c), kGusModeStopped, 0, 0, 1);
  for (int c = 0; c < active; ++c) GusSetVoiceVolume(static_cast<uint8_t>(c), 0);
  for (int c = 0; c < active; ++c) GusSetVoicePosition(static_cast<uint8_t>(c), 0);

  patternDelay = 0;
  loopStartRow = 0;
  loopRunning = 0;
  loopCount = 0;
  jumpPending = 0;
  globalVolume = kMaxVolume;
  chainAccumulator = 0;
  ToSongStart();

  patternStore.AnnounceNextPattern(orderList[0]);
  patternStore.BeginRow(orderList[0]);

  platform::DisableInterrupts();
  platform::SetInterruptVector(platform::kTimerVector, TimerInterrupt);
  tickInterval = static_cast<uint16_t>(kTickIntervalDividend / tempo);
  tickCountdown = tickInterval;
  timerDivisor = kPlayingTimerDivisor;
  SetTimerDivisor(kPlayingTimerDivisor);
  platform::EnableInterrupts();
}

void PlayerStop() {
  // Slow the timer first: the handler may still run once at the slow rate before the old
  // vector is back.
  timerDivisor = kStoppedTimerDivisor;
  SetTimerDivisor(kStoppedTimerDivisor);
  platform::SetInterruptVector(platform::kTimerVector, previousTimerHandler);
  for (uint8_t v = 0; v < kMaxChannels; ++v) {
    GusStopVoice(v);
    GusSetVoicePosition(v, 0);
  }
  playing = 0;
}

void PlayerUnload() {
  if (playing == 1) PlayerStop();
  if (loaded == 0) return;
  loaded = 0;
  patternStore.FreeAllPatterns();
  cardMemoryNext = kFirstSampleAddress;
  std::memset(instruments, 0, sizeof instruments);
}

}  // namespace veska
