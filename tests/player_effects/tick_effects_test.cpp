// The running effects, played through PlayerTick: the periods, volumes and voice starts that
// reach the card tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects_song.h"
#include "gus/gus.h"
#include "platform/port_io.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace veska_test {
namespace {

using namespace veska;

class TickEffectsTest : public EffectsSong {
 protected:
  // Plays one row and returns the ticks on which voice 0's position was moved back to the
  // sample start, with the channel volume at each of them.
  std::vector<int> RetriggerTicks(std::vector<uint16_t>* volumes = nullptr);
};

constexpr uint8_t kFrequencyReg = 0x01;
constexpr uint8_t kVolumeReg = 0x09;
constexpr uint8_t kPositionHighReg = 0x0A;
constexpr uint8_t kPositionLowReg = 0x0B;

// An address is split over two registers: bits 7 to 19 go into the high one, and the low 7 bits
// into the top of the low one. For 0x1002 that is 0x20 and 0x0400.
uint16_t AddressHigh(uint32_t address) {
  return static_cast<uint16_t>((address >> 7) & 0x1FFF);
}
uint16_t AddressLow(uint32_t address) {
  return static_cast<uint16_t>((address & 0x7F) << 9);
}

// The parameter 0x20 adds 2 per step. A plain slide skips tick 0 and makes five steps in a row,
// ending at 20; the two combined effects step on tick 0 as well and end at 22.
TEST_F(TickEffectsTest, VolumeSlidesAloneAndCombined) {
  struct Case {
    uint8_t effect;
    uint16_t volumes[6];  // after ticks 0..5 at speed 6
  };
  const Case cases[] = {
      {kEffectVolumeSlide, {10, 12, 14, 16, 18, 20}},
      {kEffectTonePortaVolSlide, {12, 14, 16, 18, 20, 22}},
      {kEffectVibratoVolSlide, {12, 14, 16, 18, 20, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.effect});
    NewSong();
    Put(0, 0, Cell(kNone, 0, 10, c.effect, 0x20));
    Play();
    for (int t = 0; t < 6; ++t) {
      Tick();
      EXPECT_EQ(Channel(0).volume, c.volumes[t]) << "tick " << t;
      // On tick 0 a plain slide has not run yet, so no direct volume write can be expected from
      // it.
      if (t > 0 || c.effect != kEffectVolumeSlide) {
        EXPECT_EQ(Values(0, kVolumeReg).back(), GusVolumeFor(c.volumes[t]));
      }
    }
  }
}

// The second row has a zero parameter and relies on the memory. Had 0x23 been stored whole, the
// parameter read back there would differ from 0x03.
TEST_F(TickEffectsTest, VolumeSlideMemoryKeepsTheDownNibble) {
  for (uint8_t effect : {kEffectVolumeSlide, kEffectTonePortaVolSlide, kEffectVibratoVolSlide}) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{effect});
    NewSong();
    Put(0, 0, Cell(kNone, 0, 40, effect, 0x23));
    Put(1, 0, Fx(effect, 0x00));
    Play();
    Tick();
    EXPECT_EQ(Channel(0).param, 0x03);
    EXPECT_EQ(Channel(0).volumeSlideParam, 0x03);
    Ticks(6);
    EXPECT_EQ(Channel(0).param, 0x03) << "zero takes the memory";
    // Seven ticks have passed: all of row 0 and the first of row 1. The plain slide ran on five of
    // them, 40 - 15 = 25, the combined ones on all seven, 40 - 21 = 19.
    EXPECT_EQ(Channel(0).volume, effect == kEffectVolumeSlide ? 40 - 5 * 3 : 40 - 7 * 3);
  }
}

// Downward, 3 goes to 1 and then stops at 0 instead of wrapping below it; upward, 62 + 5 stops at
// 64. The volume is written again on the last tick although it has long been at the bound.
TEST_F(TickEffectsTest, VolumeSlidesStopAtTheirBounds) {
  Put(0, 0, Cell(kNone, 0, 3, kEffectVolumeSlide, 0x02));
  Put(0, 1, Cell(kNone, 0, 62, kEffectVibratoVolSlide, 0x50));
  Play();
  Ticks(6);
  EXPECT_EQ(Channel(0).volume, 0);
  EXPECT_EQ(Values(0, kVolumeReg), std::vector<uint16_t>{GusVolumeFor(0)})
      << "written also at the bound";
  EXPECT_EQ(Channel(1).volume, 64);
}

// The ticks cycle through the note, the note plus the high nibble, and the note plus the low
// nibble. A note holds its octave in the high nibble and a semitone from 0 to 11 in the low one,
// so sums must carry: 0x40 + 12 is 0x50, not 0x4C, and 0x4B + 1 is 0x50.
TEST_F(TickEffectsTest, ArpeggioStepsThroughItsNotes) {
  struct Case {
    uint8_t note, param;
    uint16_t notes[4];  // on ticks 0..3
    uint32_t c4Speed = kStandardC4Speed;
  };
  const Case cases[] = {
      {0x40, 0x47, {0x40, 0x44, 0x47, 0x40}},
      {0x40, 0x0C, {0x40, 0x40, 0x50, 0x40}},
      {0x4B, 0x10, {0x4B, 0x50, 0x4B, 0x4B}},
      // The S3M form (shift, then scale) at any C-4 speed: B-5 at 8000 is 473, where the MOD
      // form (scale, then shift) gives 474.
      {0x50, 0xB0, {0x50, 0x5B, 0x50, 0x50}, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "note " << int{c.note} << " param " << int{c.param}
                                      << " C-4 speed " << c.c4Speed);
    NewSong();
    song_->SetInstrument(kOneShot, kOneShotAddress, kOneShotLength, c.c4Speed);
    Put(0, 0, Cell(c.note, kOneShot, kNone, kEffectArpeggio, c.param));
    Play();
    for (int t = 0; t < 4; ++t) {
      Tick();
      const uint16_t n = c.notes[t];
      // An octave higher means one more shift to the right, which halves the period: 1712 at 0x40
      // becomes 856 at 0x50. Dividing after the shift gives the rounding the last case depends on.
      const uint16_t period = static_cast<uint16_t>(((s3mPeriodTable[n & 15] * 16) >> (n >> 4)) *
                                                    kStandardC4Speed / c.c4Speed);
      EXPECT_EQ(Channel(0).note, n) << "tick " << t;
      EXPECT_EQ(Channel(0).period, period) << "tick " << t;
      EXPECT_EQ(Values(0, kFrequencyReg).back(), Frequency(period)) << "tick " << t;
    }
  }
}

// With no period to be had for the arpeggio notes, the pitch must stay untouched instead of being
// programmed from a meaningless value. The step counter still advances on all four ticks, as the
// final check shows.
TEST_F(TickEffectsTest, ArpeggioWithoutAPeriodLeavesThePitch) {
  struct Case {
    const char* what;
    PatternCell cell;
  };
  const Case cases[] = {
      {"instrument without a rate", Fx(kEffectArpeggio, 0x47)},
      {"cut note", Cell(kNoteCut, kLooped, kNone, kEffectArpeggio, 0x47)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewSong();
    Put(0, 0, c.cell);
    Play();
    Tick();
    const uint16_t period = Channel(0).period;
    for (int t = 1; t < 4; ++t) {
      Tick();
      EXPECT_FALSE(Wrote(0, kFrequencyReg)) << "tick " << t;
      EXPECT_EQ(Channel(0).period, period);
    }
    EXPECT_EQ(Channel(0).arpeggioStep, 4);
  }
}

// Speed 0x10 moves the period by 4 * 16 = 64 a tick. From 1712 down to 1600 that is 1648, and then
// 1584 would overshoot, so it lands on 1600. Upward it is 1776, then 1800 in place of 1840. The
// frequency is written even on the tick after arrival.
TEST_F(TickEffectsTest, TonePortamentoStopsAtItsTarget) {
  struct Case {
    uint16_t target;
    uint16_t periods[3];  // after ticks 1..3
  };
  const Case cases[] = {
      {1600, {1648, 1600, 1600}},
      {1800, {1776, 1800, 1800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "target " << c.target);
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, Fx(kEffectTonePorta, 0x10));
    Play();
    Ticks(6);
    // Planted between the rows: row 1 has no note that would set a target of its own.
    Channel(0).targetPeriod = c.target;
    Tick();
    EXPECT_EQ(Channel(0).period, 1712);
    EXPECT_FALSE(Wrote(0, kFrequencyReg)) << "waits for tick 1";
    for (uint16_t period : c.periods) {
      Tick();
      EXPECT_EQ(Channel(0).period, period);
      EXPECT_EQ(Values(0, kFrequencyReg), std::vector<uint16_t>{Frequency(period)});
    }
  }
}

// With the period already at its target there is nothing to slide, so the effect is dropped on
// tick 0. The speed is still stored, which lets a later row with a zero parameter use it.
TEST_F(TickEffectsTest, TonePortamentoAtItsTargetLeavesNoRunningEffect) {
  Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
  Put(1, 0, Fx(kEffectTonePorta, 0x10));
  Play();
  Ticks(6);
  Tick();
  EXPECT_EQ(Channel(0).effect, kEffectNone);
  EXPECT_EQ(Channel(0).portaSpeed, 0x10);
  Ticks(2);
  EXPECT_FALSE(Wrote(0, kFrequencyReg));
}

// The parameter 0xFF moves the period by 4 * 255 = 1020. 900 - 1020 would be negative and stops at
// 5, 31500 + 1020 stops at 32000, and 1712 - 1020 = 692 needs no limit.
TEST_F(TickEffectsTest, PortamentoKeepsThePeriodInRange) {
  struct Case {
    uint8_t effect;
    uint16_t from, afterTick1;
  };
  const Case cases[] = {
      {kEffectPortaUp, 900, 5},
      {kEffectPortaDown, 31500, 32000},
      {kEffectPortaUp, 1712, 1712 - 4 * 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.effect} << " from " << c.from);
    NewSong();
    Put(0, 0, Fx(c.effect, 0xFF));
    Put(1, 0, Fx(c.effect, 0x00));
    Play();
    // Row 0 starts no note, so a period set here survives the first tick.
    Channel(0).period = c.from;
    Tick();
    EXPECT_EQ(Channel(0).period, c.from);
    Tick();
    EXPECT_EQ(Channel(0).period, c.afterTick1);
    EXPECT_EQ(Values(0, kFrequencyReg), std::vector<uint16_t>{Frequency(c.afterTick1)});
    Ticks(5);  // into the next row, which takes the remembered parameter
    EXPECT_EQ(Channel(0).param, 0xFF);
  }
}

// 0x4F means speed 4 and depth 15. The position moves by 4 a tick and the offset is the sine value
// * 15 / 16: the value 45 at position 8 gives 42, the peak of 64 at position 16 gives 60. Tick 0
// already counts, so five ticks end at position 20.
TEST_F(TickEffectsTest, VibratoSineOffsets) {
  Put(0, 0, Fx(kEffectVibrato, 0x4F));
  Play();
  Channel(0).period = 400;
  for (int offset : {0, 22, 42, 55, 60}) {
    Tick();
    EXPECT_EQ(Values(0, kFrequencyReg), std::vector<uint16_t>{Frequency(400 + offset)});
  }
  EXPECT_EQ(Channel(0).period, 400) << "the vibrato bends only the programmed pitch";
  EXPECT_EQ(Channel(0).vibratoPos, 20);
  // 60 + 4 = 64 is one past the last position and wraps to 0.
  Channel(0).vibratoPos = 60;
  Tick();
  EXPECT_EQ(Channel(0).vibratoPos, 0);
}

TEST_F(TickEffectsTest, VibratoKeepsItsPositionAcrossNoteStarts) {
  Put(0, 0, Cell(kC4, kOneShot, kNone, kEffectVibrato, 0x4F));
  Put(1, 0, Cell(kC4, kOneShot, kNone, kEffectVibrato, 0x4F));
  Play();
  Ticks(6);
  ASSERT_EQ(Channel(0).vibratoPos, 6 * 4);
  Tick();  // row 1 starts the note again; the wave goes on from where it was
  // The six ticks of row 0 have moved the wave to position 24, where the sine is 45: 45 * 15 / 16
  // = 42. A wave reset by the note would give an offset of 0.
  EXPECT_EQ(Values(0, kFrequencyReg).back(), Frequency(Channel(0).period + 15 * 45 / 16));
  EXPECT_EQ(Channel(0).vibratoPos, 7 * 4);
}

// Offsets are divided by 16 with truncation, so -6 / 16 is 0 and the period stays at 400; an
// arithmetic shift would give -1 and 399. Waveform 2 switches between -64 and 64, at depth 15 an
// offset of -60 or 60. From period 20 that would reach -40, which is held at 5.
TEST_F(TickEffectsTest, VibratoWaveformsAndTruncation) {
  struct Case {
    uint8_t waveform, position, param;
    uint16_t period, programmed;
  };
  const Case cases[] = {
      {0, 1, 0x01, 400, 400},                           // 6 / 16
      {0, 63, 0x01, 400, 400},                          // -6 / 16 truncates toward zero
      {0, 48, 0x01, 400, 396}, {1, 0, 0x0F, 400, 341},  // ramp -63 * 15 / 16 = -59
      {1, 63, 0x0F, 400, 459}, {2, 0, 0x0F, 400, 340},
      {2, 32, 0x0F, 400, 460}, {7, 16, 0x0F, 400, 460},  // no table of its own: the sine
      {2, 0, 0x0F, 20, 5},                               // never below the lowest period
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "waveform " << int{c.waveform} << " position "
                                      << int{c.position} << " period " << c.period);
    NewSong();
    Put(0, 0, Fx(kEffectExtended, 0x40 | c.waveform));
    Put(1, 0, Fx(kEffectVibrato, c.param));
    Play();
    Ticks(6);
    EXPECT_EQ(Channel(0).vibratoWaveform, c.waveform);
    // Row 0 has only chosen the waveform. Period and position are planted just before row 1, whose
    // first tick uses the position before advancing it.
    Channel(0).period = c.period;
    Channel(0).vibratoPos = c.position;
    Tick();
    EXPECT_EQ(Values(0, kFrequencyReg), std::vector<uint16_t>{Frequency(c.programmed)});
  }
}

// Each nibble has its own memory. 0x02 brings a new depth and keeps speed 4, giving 0x42; 0x80
// then brings a new speed and keeps depth 2, giving 0x82.
TEST_F(TickEffectsTest, VibratoTakesMissingNibblesFromMemory) {
  Put(0, 0, Fx(kEffectVibrato, 0x4F));
  Put(1, 0, Fx(kEffectVibrato, 0x02));
  Put(2, 0, Fx(kEffectVibrato, 0x80));
  Play();
  Ticks(7);
  EXPECT_EQ(Channel(0).vibratoParam, 0x42);
  Ticks(6);
  EXPECT_EQ(Channel(0).vibratoParam, 0x82);
}

TEST_F(TickEffectsTest, NoteCutOnItsTick) {
  struct Case {
    uint8_t param;
    int cutTick;  // -1: not within the row
  };
  // The row has ticks 0 to 5, so a cut on tick 6 never comes, and it must not spill into the next
  // row's ticks.
  const Case cases[] = {{0xC0, 0}, {0xC3, 3}, {0xC6, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kEffectExtended, c.param));
    Play();
    for (int t = 0; t < 6; ++t) {
      Tick();
      const bool cut = t == c.cutTick;
      const bool after = c.cutTick >= 0 && t >= c.cutTick;
      // The cut ramps the voice down to 0x40 and leaves the card volume at 0.
      const std::vector<uint16_t> rampStarts = Values(0, 0x07);
      EXPECT_EQ(!rampStarts.empty() && rampStarts.back() == 64, cut) << "tick " << t;
      EXPECT_EQ(Channel(0).gusVolume == 0, after) << "tick " << t;
      EXPECT_EQ(Channel(0).effect, after ? kEffectNone : kEffectExtended) << "tick " << t;
      if (!after) {
        // The low nibble of the parameter is itself the countdown. 0xC3 reads 0xC2, 0xC1 and 0xC0
        // after ticks 0 to 2, and tick 3 finds it at zero and cuts. 0xC6 has only just reached
        // 0xC0 when the row is over.
        EXPECT_EQ(Channel(0).param, c.param - std::min(t + 1, c.param & 15));
      }
    }
  }
}

// A delay as long as the row or longer drops the note entirely. ASSERT ends the test at the first
// wrong tick, since later ticks would say little after that.
TEST_F(TickEffectsTest, NoteDelayStartsTheNoteOnItsTick) {
  struct Case {
    uint8_t param, instrument;
    int startTick;  // -1: not within the row
  };
  const Case cases[] = {
      {0xD2, kOneShot, 2},
      {0xD5, kLooped, 5},
      {0xD6, kOneShot, -1},
      {0xD0, kOneShot, 0},  // started by row start at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, c.instrument, 48, kEffectExtended, c.param));
    Play();
    for (int t = 0; t < 6; ++t) {
      Tick();
      ASSERT_EQ(Starts(0), t == c.startTick ? 1 : 0) << "tick " << t;
      if (c.param == 0xD0) {
        EXPECT_EQ(Channel(0).effect, kEffectNone) << "nothing left to run";
      }
    }
  }
}

// Playback begins 2 past the sample's address. A one-shot voice ends one past its length, at
// 0x1000 + 2001; a looped one ends one before its loop end, at 0x3000 + 1499, and gets control
// value 8. Start, loop start and end are checked separately because each takes its own pair of
// registers.
TEST_F(TickEffectsTest, DelayedNoteStartsAtFullVolumeWithItsOwnEnds) {
  struct Case {
    uint8_t instrument;
    uint32_t start, loopStart, end;
    uint16_t mode;
  };
  const Case cases[] = {
      {kOneShot, kOneShotAddress + 2, kOneShotAddress, kOneShotAddress + kOneShotLength + 1, 0},
      {kLooped, kLoopedAddress + 2, kLoopedAddress + 100, kLoopedAddress + 1500 - 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "instrument " << int{c.instrument});
    NewSong();
    Put(0, 0, Cell(kC4, c.instrument, 48, kEffectExtended, 0xD1));
    Play();
    Tick();
    EXPECT_TRUE(log_.writes.empty()) << "nothing reaches the card before the delay";
    Tick();
    EXPECT_EQ(Values(0, 0x0C), std::vector<uint16_t>{0});
    // The voice is silenced first and then set straight to the volume of the column, so moving the
    // position happens without the old sound and without a ramp.
    EXPECT_EQ(Values(0, kVolumeReg), (std::vector<uint16_t>{0, GusVolumeFor(48)}));
    EXPECT_EQ(Values(0, 0x0D), std::vector<uint16_t>{2}) << "no volume ramp";
    EXPECT_EQ(Values(0, kFrequencyReg), std::vector<uint16_t>{Frequency(1712)});
    EXPECT_EQ(Values(0, kPositionHighReg), std::vector<uint16_t>{AddressHigh(c.start)});
    EXPECT_EQ(Values(0, kPositionLowReg), std::vector<uint16_t>{AddressLow(c.start)});
    EXPECT_EQ(Values(0, 0x02), std::vector<uint16_t>{AddressHigh(c.loopStart)});
    EXPECT_EQ(Values(0, 0x03), std::vector<uint16_t>{AddressLow(c.loopStart)});
    EXPECT_EQ(Values(0, 0x04), std::vector<uint16_t>{AddressHigh(c.end)});
    EXPECT_EQ(Values(0, 0x05), std::vector<uint16_t>{AddressLow(c.end)});
    EXPECT_EQ(Values(0, 0x00).back(), c.mode);
    // The delay stands at 255 once the note has started, and the remaining ticks of the row must
    // start nothing more.
    EXPECT_EQ(Channel(0).effectDelay, 255);
    for (int t = 2; t < 6; ++t) {
      Tick();
      EXPECT_EQ(Starts(0), 0) << "once per row; tick " << t;
    }
  }
}

// Takes exactly six ticks, so the caller must stand at a row boundary with speed 6. A tick counts
// as a retrigger when the high position register was written, and that write must be the only one
// and lead to the same place as a note start. Volumes are collected only when a vector is passed.
std::vector<int> TickEffectsTest::RetriggerTicks(std::vector<uint16_t>* volumes) {
  std::vector<int> ticks;
  for (int t = 0; t < 6; ++t) {
    Tick();
    const std::vector<uint16_t> highs = Values(0, kPositionHighReg);
    if (highs.empty()) continue;
    EXPECT_EQ(highs, std::vector<uint16_t>{AddressHigh(kOneShotAddress + 2)});
    EXPECT_EQ(Values(0, kPositionLowReg), std::vector<uint16_t>{AddressLow(kOneShotAddress + 2)});
    ticks.push_back(t);
    if (volumes != nullptr) {
      volumes->push_back(Channel(0).volume);
      EXPECT_EQ(Values(0, kVolumeReg).back(), GusVolumeFor(Channel(0).volume));
    }
  }
  return ticks;
}

// The voice is retriggered every x - 1 ticks: 2 gives every tick and 3 every second one, beginning
// with tick 1. That leaves no interval for 1, and 0 does nothing either.
TEST_F(TickEffectsTest, ExtendedRetriggerTicks) {
  struct Case {
    uint8_t param;
    std::vector<int> ticks;
  };
  const Case cases[] = {
      {0x92, {0, 1, 2, 3, 4, 5}},
      {0x93, {1, 3, 5}},
      {0x91, {}},
      {0x90, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, Fx(kEffectExtended, c.param));
    Play();
    Ticks(6);
    EXPECT_EQ(RetriggerTicks(), c.ticks);
  }
}

// The low nibble is the interval, so 3 hits ticks 2 and 5; the high nibble changes the volume at
// each hit. 7 halves it, 40 to 20 to 10, and 15 doubles it, 80 being held at 64. 5 takes 16 away,
// 20 to 4 and then 0 instead of -12; 11 adds 16, and 1 takes 1 away.
TEST_F(TickEffectsTest, RetriggerWithVolumeChange) {
  struct Case {
    uint8_t param, volume;
    std::vector<int> ticks;
    std::vector<uint16_t> volumes;
  };
  const Case cases[] = {
      {0x03, 40, {2, 5}, {40, 40}},
      {0x01, 40, {0, 1, 2, 3, 4, 5}, {40, 40, 40, 40, 40, 40}},
      {0x83, 40, {2, 5}, {40, 40}},
      {0x73, 40, {2, 5}, {20, 10}},
      {0xF3, 40, {2, 5}, {64, 64}},
      {0x53, 20, {2, 5}, {4, 0}},
      {0xB3, 60, {2, 5}, {64, 64}},
      {0x13, 40, {2, 5}, {39, 38}},
      // 6 and 14, like 0 and 8, leave the volume as it is.
      {0x63, 40, {2, 5}, {40, 40}},
      {0xE3, 40, {2, 5}, {40, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, Cell(kNone, 0, c.volume, kEffectRetrigger, c.param));
    Play();
    Ticks(6);
    std::vector<uint16_t> volumes;
    EXPECT_EQ(RetriggerTicks(&volumes), c.ticks);
    EXPECT_EQ(volumes, c.volumes);
  }
}

// The countdown runs on from row to row. Row 1 retriggers on its tick 3 and has counted two of the
// next four ticks when it ends, so row 2 follows on ticks 1 and 5. After a row without the effect
// the count begins afresh and only tick 3 is hit.
TEST_F(TickEffectsTest, RetriggerRowsInARowShareOneCountdown) {
  struct Case {
    bool previousRowRetriggers;
    std::vector<int> ticks;
  };
  const Case cases[] = {{true, {1, 5}}, {false, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "previous row retriggers: " << c.previousRowRetriggers);
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    if (c.previousRowRetriggers) Put(1, 0, Fx(kEffectRetrigger, 0x04));
    Put(2, 0, Fx(kEffectRetrigger, 0x04));
    Play();
    Ticks(12);
    EXPECT_EQ(RetriggerTicks(), c.ticks);
  }
}

// Voice control of voice 0 as the card reports it.
uint8_t VoiceControl() {
  // What is written through register 0x00 is read back through 0x80. The call leaves voice 0 and
  // that register selected on the card.
  platform::OutPort8(gusVoiceSelectPort, 0);
  platform::OutPort8(gusRegisterSelectPort, 0x80);
  return platform::InPort8(gusDataHighPort);
}

// Both effects move the position back to the start, but only the first also clears the stop bits.
// With the other, a voice that has ended stays silent although its position is new.
TEST_F(TickEffectsTest, OnlyRetrigger22RestartsAnEndedVoice) {
  struct Case {
    PatternCell cell;
    bool running;
  };
  const Case cases[] = {
      {Fx(kEffectRetrigger, 0x01), true},
      {Fx(kEffectExtended, 0x92), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.cell.effect});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, c.cell);
    Play();
    Ticks(6);
    // The one-shot sample has played to its end: the card marks the voice stopped.
    platform::OutPort8(gusVoiceSelectPort, 0);
    // The stopped state is written by hand, so the test does not depend on how far the card has
    // played the sample in six ticks.
    platform::OutPort8(gusRegisterSelectPort, 0x00);
    platform::OutPort8(gusDataHighPort, 0x01);
    ASSERT_EQ(VoiceControl() & 0x01, 0x01);
    Tick();
    EXPECT_TRUE(Wrote(0, kPositionHighReg));
    EXPECT_EQ((VoiceControl() & 0x03) == 0, c.running);
  }
}

}  // namespace
}  // namespace veska_test
