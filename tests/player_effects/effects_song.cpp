/*
 * Drives the real player against an emulated card and reads back what each tick wrote. The
 * constructor binds the machine before any card call and attaches the log only after the reset, so
 * setup writes stay out of it. A test then fills the song, calls Play, which installs it, and
 * steps with Tick.
 */
#include "effects_song.h"

#include "gus/gus.h"
#include "platform/binding.h"
#include "player/periods.h"
#include "player/player.h"

namespace veska_test {

namespace {

machine::MachineConfig CardConfig() {
  machine::MachineConfig config;
  config.gusBasePort = kCardBase;
  return config;
}

}  // namespace

EffectsSong::EffectsSong() : machine_(CardConfig()), log_(machine_) {
  platform::BindMachine(&machine_);
  veska::GusDetect();
  EXPECT_EQ(veska::gusBasePort, kCardBase);
  veska::GusReset();
  machine_.ports().SetObserver(&log_);
  NewSong();
}

EffectsSong::~EffectsSong() {
  // Stopping comes first, while the machine is still bound. The observer and the binding point at
  // members, so both are cleared before those are destroyed.
  if (veska::playing != 0) veska::PlayerStop();
  machine_.ports().SetObserver(nullptr);
  platform::BindMachine(nullptr);
}

void EffectsSong::NewSong(int16_t initialSpeedValue) {
  using namespace veska;
  if (playing != 0) PlayerStop();
  PlayerInit();
  // Set after PlayerInit, so that initialization cannot replace the chosen factor.
  gusRateFactor = gusRateTable[14];
  song_ = std::make_unique<veska::testing::TestSong>();
  song_->SetSpeed(initialSpeedValue);
  song_->SetInstrument(kOneShot, kOneShotAddress, kOneShotLength);
  veska::testing::TestSong::SetLoop(song_->SetInstrument(kLooped, kLoopedAddress, 1500), 100, 1500);
}

void EffectsSong::Play() {
  song_->Install();
  veska::PlayerStart();
  // Drops whatever PlayerStart wrote.
  log_.Clear();
}

void EffectsSong::Tick() {
  log_.Clear();
  veska::PlayerTick();
}

void EffectsSong::Ticks(int count) {
  for (int i = 0; i < count; ++i) Tick();
}

std::vector<uint16_t> EffectsSong::Values(uint8_t voice, uint8_t reg) const {
  std::vector<uint16_t> values;
  for (const veska::testing::RegisterWrite& w : log_.For(voice, reg)) values.push_back(w.value);
  return values;
}

int EffectsSong::Starts(uint8_t voice) const {
  int starts = 0;
  for (uint16_t control : Values(voice, veska::testing::kRegVoiceControl)) {
    if ((control & 0x03) == 0) ++starts;
  }
  return starts;
}

uint16_t EffectsSong::Frequency(uint16_t period) {
  return veska::PeriodToGusFrequency(period);
}

}  // namespace veska_test
