// A small song played tick by tick through PlayerTick on a fresh emulated machine with a card,
// every card register write recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "player/player_state.h"
#include "player/sequencer.h"
#include "player_engine/engine_rig.h"
#include "player_engine/test_song.h"

namespace veska_test {

constexpr uint16_t kCardBase = 0x240;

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
  EffectsSong();
  ~EffectsSong() override;

  // A new empty song: order list 0, S3M, four channels (channel c panned to c), the given
  // speed, tempo 125, the two instruments.
  void NewSong(int16_t initialSpeedValue = 6);
  void Orders(std::initializer_list<uint8_t> orders) { song_->SetOrders(orders); }
  void Put(int rowIndex, int channel, veska::PatternCell cell, int pattern = 0) {
    song_->Cell(pattern, rowIndex, channel) = cell;
  }
  // Starts playback; nothing has ticked yet.
  void Play();
  // One PlayerTick; the log then holds only what this tick wrote to the card.
  void Tick();
  void Ticks(int count);

  // Values written to one register of one voice in the last tick, oldest first.
  std::vector<uint16_t> Values(uint8_t voice, uint8_t reg) const;
  bool Wrote(uint8_t voice, uint8_t reg) const { return !log_.For(voice, reg).empty(); }
  // Voice-control writes in the last tick that set the voice running (stop bits clear).
  int Starts(uint8_t voice) const;

  static uint16_t Frequency(uint16_t period);
  static veska::ChannelState& Channel(int channel) { return veska::channels[channel]; }

  machine::Machine machine_;
  veska::testing::PortLog log_;
  std::unique_ptr<veska::testing::TestSong> song_;
};

}  // namespace veska_test
