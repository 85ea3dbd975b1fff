#include "effects_song.h"

#include "gus/gus.h"
#include "loader/pattern_store.h"
#include "machine/port_bus.h"
#include "platform/binding.h"
#include "player/player.h"
#include "player/row_start.h"

namespace veska_test {

namespace {

veska::PatternCell songPatterns[kSongPatterns][veska::kRowsPerPattern * veska::kMaxChannels];

const veska::PatternCell* SongPattern(uint16_t pattern) {
  return pattern < kSongPatterns ? songPatterns[pattern] : nullptr;
}

}  // namespace

void EffectsSong::SetUp() {
  machine::MachineConfig config;
  config.gusBasePort = kCardBase;
  machine_ = std::make_unique<machine::Machine>(config);
  platform::BindMachine(machine_.get());
  veska::GusDetect();
  ASSERT_EQ(veska::gusBasePort, kCardBase);
  veska::GusReset();
  machine_->ports().SetObserver(&card_);
  NewSong();
}

void EffectsSong::TearDown() {
  veska::PlayerStop();
  machine_->ports().SetObserver(nullptr);
  platform::BindMachine(nullptr);
  machine_.reset();
}

void EffectsSong::NewSong(int16_t initialSpeedValue) {
  using namespace veska;
  if (playing != 0) PlayerStop();
  PlayerInit();
  for (auto& pattern : songPatterns) {
    for (PatternCell& cell : pattern) cell = kEmptyCell;
  }
  patternStore.GetPattern = SongPattern;
  moduleFormat = kFormatS3m;
  channelCount = activeChannels = 4;
  orderCount = 1;
  orderList[0] = 0;
  initialSpeed = initialSpeedValue;
  initialTempo = 125;
  gusRateFactor = gusRateTable[14];
  for (int i = 0; i < kMaxChannels; ++i) defaultPan[i] = 3;

  Instrument& once = instruments[kOneShot];
  once.c4Speed = 8363;
  once.length = kOneShotLength;
  once.defaultVolume = 64;
  sampleAddress[kOneShot] = kOneShotAddress;
  Instrument& looped = instruments[kLooped];
  looped.c4Speed = 8363;
  looped.length = 1500;
  looped.loopStart = 100;
  looped.loopEnd = 1500;
  looped.loopOn = 1;
  looped.defaultVolume = 64;
  sampleAddress[kLooped] = kLoopedAddress;
  loaded = 1;
}

void EffectsSong::Put(int rowIndex, int channel, veska::PatternCell cell, int pattern) {
  songPatterns[pattern][rowIndex * veska::channelCount + channel] = cell;
}

void EffectsSong::Play() {
  veska::PlayerStart();
  card_.Clear();
}

void EffectsSong::Tick() {
  card_.Clear();
  veska::PlayerTick();
}

void EffectsSong::Ticks(int count) {
  for (int i = 0; i < count; ++i) Tick();
}

uint16_t EffectsSong::Frequency(uint16_t period) {
  return veska::PeriodToGusFrequency(period);
}

}  // namespace veska_test
