/*
 * Puts the player into its empty, stopped state: pattern store installed, song tables and
 * sequencing variables cleared, the starting voices silenced and card memory rewound. It must run
 * before PlayerStart, because it records the timer vector that PlayerStop later puts back.
 */
#include <cstring>

#include "gus/gus.h"
#include "loader/pattern_store.h"
#include "platform/interrupts.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/timer_state.h"

namespace veska {

namespace {
// The card's smallest active-voice count: the voices that are live before any module loads.
constexpr uint8_t kMinimumVoices = 14;
// Card memory 0..15 holds silence for parked voices; samples go from 16 on.
constexpr uint32_t kSilenceBytes = 32;
constexpr uint32_t kFirstSampleAddress = 16;
}  // namespace

void PlayerInit() {
  InstallDefaultPatternStore();
  std::memset(orderList, 0, sizeof orderList);
  for (uint16_t c = 0; c < kMaxChannels; ++c) {
    ChannelReset(c);
    GusSetVoicePan(static_cast<uint8_t>(c), channels[c].pan);
  }
  std::memset(instruments, 0, sizeof instruments);

  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoiceLoop(v, 2, 0, 0, 1);  // stopped
  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoiceVolume(v, 0);
  // Voices 0..13 end up in the middle here, replacing the pan the channel loop above gave them.
  for (uint8_t v = 0; v < kMinimumVoices; ++v) GusSetVoicePan(v, 7);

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
  orderPos = 0;
  row = 0;
  nextOrderPos = 0;
  nextRow = 0;
  tick = 0;
  patternDelay = 0;
  globalVolume = 64;

  for (uint32_t a = 0; a < kSilenceBytes; ++a) GusPoke(a, 0);
  cardMemoryNext = kFirstSampleAddress;

  // Once PlayerStart has hooked the timer, this would read back TimerInterrupt itself and
  // PlayerStop could no longer unhook it.
  previousTimerHandler = platform::GetInterruptVector(platform::kTimerVector);
}

}  // namespace veska
