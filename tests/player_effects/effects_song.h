// A small song built in the test and played tick by tick through PlayerTick on a fresh
// emulated machine, with every card write recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "card_log.h"
#include "machine/machine.h"
#include "player/player_state.h"

namespace veska_test {

constexpr uint16_t kCardBase = 0x240;
constexpr int kSongPatterns = 3;

// Instrument 1 plays once (2000 bytes at card address 0x1000); instrument 2 loops.
constexpr uint8_t kOneShot = 1;
constexpr uint8_t kLooped = 2;
constexpr uint32_t kOneShotAddress = 0x1000;
constexpr uint32_t kOneShotLength = 2000;
constexpr uint32_t kLoopedAddress = 0x3000;

constexpr uint8_t kNone = 255;
constexpr uint8_t kC4 = 0x40;

inline veska::PatternCell Cell(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect,
                               uint8_t param) {
  return {note, instrument, volume, effect, param};
}
// A cell with only an effect.
inline veska::PatternCell Fx(uint8_t effect, uint8_t param) {
  return {kNone, 0, kNone, effect, param};
}

class EffectsSong : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Empties the patterns and resets the song to its defaults: one order of pattern 0, S3M,
  // four channels, the given speed, tempo 125.
  void NewSong(int16_t initialSpeedValue = 6);
  void Put(int rowIndex, int channel, veska::PatternCell cell, int pattern = 0);
  // Starts playback; nothing has ticked yet.
  void Play();
  // One PlayerTick; the card log then holds only what this tick wrote.
  void Tick();
  void Ticks(int count);

  static uint16_t Frequency(uint16_t period);
  veska::ChannelState& Channel(int channel) { return veska::channels[channel]; }

  CardLog card_{kCardBase};

 private:
  std::unique_ptr<machine::Machine> machine_;
};

}  // namespace veska_test
