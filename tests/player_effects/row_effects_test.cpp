// The once-per-row effects, played through PlayerTick: what they leave in the channel and song
// state, and what they write to the card.
#include <gtest/gtest.h>

#include <vector>

#include "effects_song.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace veska_test {
namespace {

using namespace veska;

using RowEffectsTest = EffectsSong;

// The volume ramp bounds, registers 0x07 and 0x08, are compared with the top byte of the 16-bit
// card volume.
uint16_t HighByte(uint16_t cardVolume) {
  return static_cast<uint16_t>(cardVolume >> 8);
}

// Channel 1 is used because its default pan, 1, differs from the written results 0, 7 and 15, so
// an untouched pan can be told from a set one. 0x7F and 0x80 share the last position, 0xA4 gives
// the middle one, and the other values above 0x80 tried here neither change the pan nor reach the
// card.
TEST_F(RowEffectsTest, PanningPositions) {
  struct Case {
    uint8_t param;
    uint8_t pan;  // 1 = the channel's default pan, left alone
    bool written;
  };
  const Case cases[] = {
      {0x00, 0, true}, {0x7F, 15, true}, {0x80, 15, true},
      {0xA4, 7, true}, {0x81, 1, false}, {0xFF, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 1, Fx(kEffectSetPan, c.param));
    Play();
    Tick();
    EXPECT_EQ(Channel(1).pan, c.pan);
    if (c.written) {
      EXPECT_EQ(Values(1, 0x0C), std::vector<uint16_t>{c.pan});
    } else {
      EXPECT_FALSE(Wrote(1, 0x0C));
    }
  }
}

// With the combined effect, values up to 32 set the speed and larger ones the tempo, while the
// pure speed effect takes even 200 as a speed. The intervals fit 10000 / tempo rounded to nearest:
// 10000 / 150 is 66.67 and gives 67, 10000 / 33 is 303.03 and gives 303.
TEST_F(RowEffectsTest, SpeedOrTempoByParameter) {
  struct Case {
    uint8_t effect, param;
    int16_t speed, tempo;
    uint16_t tickInterval;
  };
  // Tempo 125 at song start: tickInterval 80.
  const Case cases[] = {
      {kEffectSpeedTempo, 32, 32, 125, 80}, {kEffectSpeedTempo, 33, 6, 33, 303},
      {kEffectSpeedTempo, 255, 6, 255, 39}, {kEffectSpeedTempo, 150, 6, 150, 67},
      {kEffectSetSpeed, 200, 200, 125, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.effect} << " param " << int{c.param});
    NewSong();
    Put(0, 2, Fx(c.effect, c.param));
    Play();
    Tick();
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(tempo, c.tempo);
    EXPECT_EQ(tickInterval, c.tickInterval);
  }
}

TEST_F(RowEffectsTest, SpeedZeroHaltsTheSong) {
  for (uint8_t effect : {kEffectSpeedTempo, kEffectSetSpeed}) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{effect});
    NewSong(2);
    Put(1, 0, Fx(effect, 0));
    // A witness on another channel: this slide would lower the volume from the second tick of the
    // row on, so a steady volume shows that the row never gets past its first tick.
    Put(1, 1, Cell(kNone, 0, kNone, kEffectVolumeSlide, 0x01));
    Play();
    Ticks(3);  // row 0 and the first tick of row 1
    ASSERT_EQ(row, 1);
    EXPECT_EQ(speed, 0);
    const uint16_t volume = Channel(1).volume;
    Ticks(20);
    EXPECT_EQ(orderPos, 0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(Channel(1).volume, volume) << "no effects run while halted";
  }
}

// A new global volume is only stored; a channel's card volume picks it up when that channel's
// volume is next set. 65 is out of range and leaves 32 in force.
TEST_F(RowEffectsTest, GlobalVolumeTakesUpTo64AndCountsFromTheNextVolume) {
  Put(0, 0, Cell(kC4, kOneShot, 64, kNone, 0));
  Put(1, 1, Fx(kEffectGlobalVolume, 32));
  Put(2, 1, Fx(kEffectGlobalVolume, 65));
  Put(3, 0, Cell(kNone, 0, 40, kNone, 0));
  Put(4, 1, Fx(kEffectGlobalVolume, 64));
  Play();
  // At speed 6 this plays row 0 to its end, so the single Tick after it is the first tick of row
  // 1. The other tests here step through rows in the same way.
  Ticks(6);
  const uint16_t fullCard = Channel(0).gusVolume;
  Tick();  // row 1
  EXPECT_EQ(globalVolume, 32);
  EXPECT_EQ(Channel(0).gusVolume, fullCard) << "no card volume recomputed";
  Ticks(6);  // row 2
  EXPECT_EQ(globalVolume, 32);
  Ticks(6);  // row 3: volume column 40 at global volume 32
  // 40 * 32 / 64 = 20, hence table entry 20.
  EXPECT_EQ(Channel(0).gusVolume, gusVolumeTable[20] * volumeScale + 20000);
  Ticks(6);  // row 4
  EXPECT_EQ(globalVolume, 64);
}

// Row 0 has no volume column, so the note starts at 64. Row 1 carries both a column and a
// set-volume effect, row 2 repeats the current volume, and row 3 goes above the maximum without
// being 255, which means no volume at all.
TEST_F(RowEffectsTest, VolumeColumnAndSetVolume) {
  Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
  Put(1, 0, Cell(kNone, 0, 40, kEffectSetVolume, 32));
  Put(2, 0, Cell(kNone, 0, 32, kNone, 0));
  Put(3, 0, Cell(kNone, 0, 200, kNone, 0));
  Play();
  Ticks(6);
  Tick();
  EXPECT_EQ(Channel(0).volume, 32) << "set volume wins over the column";
  EXPECT_EQ(Channel(0).gusVolume, GusVolumeFor(32));
  // The ramp runs straight from 64 to 32. Its upper bound is the old volume and its lower bound
  // the new one, each written once, so the column's 40 never reaches the card.
  EXPECT_EQ(Values(0, 0x08), std::vector<uint16_t>{HighByte(GusVolumeFor(64))});
  EXPECT_EQ(Values(0, 0x07), std::vector<uint16_t>{HighByte(GusVolumeFor(32))});
  Ticks(5);
  Tick();
  EXPECT_EQ(Channel(0).volume, 32);
  EXPECT_FALSE(Wrote(0, 0x0D)) << "the same card volume starts no ramp";
  Ticks(5);
  Tick();
  EXPECT_EQ(Channel(0).volume, 64) << "a column above 64 counts as 64";
}

// The high nibble picks the form. 0xF3 moves the period once by 4 * 3 = 12, from 1712 to 1724 or
// 1700; 0xE3 moves it once by 3. 0x23 is an ordinary slide: nothing on tick 0, then 4 * 0x23 = 140
// a tick. The effect and parameter left in the channel differ by form, and the fine forms must not
// move the period again on tick 1.
TEST_F(RowEffectsTest, PortamentoFineForms) {
  struct Case {
    uint8_t effect, param;
    uint16_t periodTick0;
    uint8_t runs, runParam;
    uint16_t periodTick1;
  };
  const Case cases[] = {
      {kEffectPortaDownFine, 0xF3, 1724, kEffectExtended, 0x23, 1724},
      {kEffectPortaDownFine, 0xE3, 1715, kEffectPortaDownExtraFine, 0x03, 1715},
      {kEffectPortaDownFine, 0x23, 1712, kEffectPortaDown, 0x23, 1712 + 4 * 0x23},
      {kEffectPortaUpFine, 0xF3, 1700, kEffectExtended, 0x13, 1700},
      {kEffectPortaUpFine, 0xE3, 1709, kEffectPortaUpExtraFine, 0x03, 1709},
      {kEffectPortaUpFine, 0x23, 1712, kEffectPortaUp, 0x23, 1712 - 4 * 0x23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.effect} << " param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, Fx(c.effect, c.param));
    Play();
    Ticks(6);
    ASSERT_EQ(Channel(0).period, 1712);
    Tick();
    EXPECT_EQ(Channel(0).period, c.periodTick0);
    EXPECT_EQ(Channel(0).effect, c.runs);
    EXPECT_EQ(Channel(0).param, c.runParam);
    // The memory holds the parameter as it stood in the cell, not the rewritten one, and an upward
    // slide stores it in the same field.
    EXPECT_EQ(Channel(0).portaDownParam, c.param) << "both directions share one memory";
    // An ordinary slide leaves the period at 1712 on tick 0, so there is no new frequency to
    // expect.
    if (c.periodTick0 != 1712) {
      EXPECT_EQ(Values(0, 0x01), std::vector<uint16_t>{Frequency(c.periodTick0)});
    }
    Tick();
    EXPECT_EQ(Channel(0).period, c.periodTick1);
  }
}

// A slide is fine when one nibble is 15 and the other is not zero: 0x3F adds 3 once, 0xF3 takes 3
// once. 0x0F and 0xF0 have a zero nibble and so slide by 15 on each tick after the first. 0xFF
// counts as fine down, 32 - 15 = 17. With 0x23 only the 3 survives, in the memory too.
TEST_F(RowEffectsTest, VolumeSlideFineForms) {
  struct Case {
    uint8_t param;
    uint8_t runs;
    uint16_t volumes[3];  // after ticks 0, 1, 2
    uint8_t memory;
  };
  const Case cases[] = {
      {0xFF, kEffectVolumeSlideFine, {17, 17, 17}, 0xFF},  // fine down by 15, once
      {0x0F, kEffectVolumeSlide, {32, 17, 2}, 0x0F},       // down by 15 a tick
      {0xF0, kEffectVolumeSlide, {32, 47, 62}, 0xF0},      // up by 15 a tick
      {0x3F, kEffectVolumeSlideFine, {35, 35, 35}, 0x3F},  // fine up by 3
      {0xF3, kEffectVolumeSlideFine, {29, 29, 29}, 0xF3},  // fine down by 3
      {0x23, kEffectVolumeSlide, {32, 29, 26}, 0x03},      // the down nibble wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, 32, kEffectVolumeSlideFine, c.param));
    Play();
    for (uint16_t volume : c.volumes) {
      Tick();
      EXPECT_EQ(Channel(0).volume, volume);
      EXPECT_EQ(Channel(0).effect, c.runs);
    }
    EXPECT_EQ(Channel(0).volumeSlideParam, c.memory);
  }
}

// 0xA0 changes the volume by zero and must still write it; 0xB5 takes 5 off, 64 - 5 = 59. Both set
// the volume register directly with the full 16-bit value instead of starting a ramp.
TEST_F(RowEffectsTest, FineVolumeWritesTheVoiceEvenWithoutChange) {
  Put(0, 0, Cell(kC4, kOneShot, 64, kNone, 0));
  Put(1, 0, Fx(kEffectExtended, 0xA0));
  Put(2, 0, Fx(kEffectExtended, 0xB5));
  Play();
  Ticks(6);
  Tick();
  EXPECT_EQ(Values(0, 0x09), std::vector<uint16_t>{GusVolumeFor(64)});
  Ticks(5);
  Tick();
  EXPECT_EQ(Channel(0).volume, 59);
  EXPECT_EQ(Values(0, 0x09), std::vector<uint16_t>{GusVolumeFor(59)});
}

// When a note starts, row start has already applied the sample offset or volume of the same cell.
// If the row effects applied it again, the position or the ramp would be written twice, which the
// counts of one below would catch.
TEST_F(RowEffectsTest, ChannelsRowStartHandledAreLeftAlone) {
  struct Case {
    const char* what;
    PatternCell cell;
    bool stopped;
  };
  const Case cases[] = {
      {"sample offset with a note", Cell(kC4, kOneShot, 20, kEffectSampleOffset, 0x02), false},
      {"set volume with a note", Cell(kC4, kOneShot, kNone, kEffectSetVolume, 40), false},
      {"sample offset with a note cut", Cell(kNoteCut, kOneShot, kNone, kEffectSampleOffset, 2),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewSong();
    Put(0, 0, c.cell);
    Play();
    Tick();
    EXPECT_EQ(Values(0, 0x0A).size(), 1u) << "only the note start moves the voice";
    EXPECT_EQ(Values(0, 0x06).size(), 1u) << "only the note start ramps the volume";
    // Both low bits set in the last control write mean that the voice was left stopped, as the
    // note cut requires.
    EXPECT_EQ((Values(0, 0x00).back() & 0x03) == 0x03, c.stopped);
    // The mark has to be cleared within the tick, or the next row's effect would be skipped as
    // well.
    EXPECT_EQ(Channel(0).startHandled, 0);
    EXPECT_EQ(Channel(0).effect, c.cell.effect);
  }
}

// The parameter counts blocks of 256 bytes: 2 * 256 = 512. 0x10 asks for 4096, beyond the 2000
// bytes of the sample, and is held at the sample's end. The voice keeps running, so there is a new
// position but no start.
TEST_F(RowEffectsTest, SampleOffsetMovesAPlayingVoice) {
  struct Case {
    uint8_t param;
    uint32_t address;
  };
  const Case cases[] = {{0x02, kOneShotAddress + 512}, {0x10, kOneShotAddress + kOneShotLength}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "param " << int{c.param});
    NewSong();
    Put(0, 0, Cell(kC4, kOneShot, kNone, kNone, 0));
    Put(1, 0, Fx(kEffectSampleOffset, c.param));
    Play();
    Ticks(6);
    Tick();
    EXPECT_EQ(log_.LastAddress(0, 0x0A), c.address);
    EXPECT_EQ(Starts(0), 0);
  }
}

// Effect numbers that have no handler are replaced by no effect with a zero parameter, so nothing
// stale is left for later ticks to run.
TEST_F(RowEffectsTest, CellsWithoutAnEffectOfTheTable) {
  for (uint8_t effect : {19, 20, 24, 200, 254}) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{effect});
    NewSong();
    Put(0, 0, Cell(kNone, 0, 30, effect, 0x12));
    Play();
    Tick();
    EXPECT_EQ(Channel(0).effect, kEffectNone);
    EXPECT_EQ(Channel(0).param, 0);
    EXPECT_EQ(Channel(0).volume, 30) << "the volume column still counts";
  }
}

// Row 0 slides 64 down by 1 on ticks 1 to 5, giving 59, and the break leads to row 0 of order 1.
// That order's pattern has no block, so the volume staying at 59 shows that the old slide did not
// carry over.
TEST_F(RowEffectsTest, APatternWithoutABlockReadsAsEmpty) {
  Put(0, 0, Cell(kC4, kOneShot, kNone, kEffectVolumeSlide, 0x01));
  Put(0, 1, Fx(kEffectPatternBreak, 0x00));
  Orders({0, 1});
  song_->SetMissingPattern(1);
  Play();
  Ticks(6);
  EXPECT_EQ(Channel(0).volume, 59);
  Ticks(6);  // order 1, row 0
  ASSERT_EQ(orderPos, 1);
  EXPECT_EQ(Channel(0).effect, kEffectNone);
  EXPECT_EQ(Channel(0).volume, 59);
}

class PatternFlowTest : public EffectsSong {
 protected:
  // Plays count ticks and notes the place after each as order * 100 + row, so 112 is order 1, row
  // 12. At speed 1 an entry is a row; at higher speeds a row repeats for each of its ticks.
  std::vector<int> Rows(int count) {
    std::vector<int> played;
    for (int i = 0; i < count; ++i) {
      Tick();
      played.push_back(orderPos * 100 + row);
    }
    return played;
  }
};

// 0x60 marks row 8 and 0x62 on row 15 goes back twice, so rows 8 to 15 play three times. The mark
// and the end sit in different channels because the loop belongs to the song. Once it is over, the
// start row is 0 again.
TEST_F(PatternFlowTest, PatternLoopPlaysItsRowsCountPlusOneTimes) {
  NewSong(1);
  Put(8, 2, Fx(kEffectExtended, 0x60));
  Put(15, 3, Fx(kEffectExtended, 0x62));
  Play();
  std::vector<int> expected;
  for (int r = 0; r < 8; ++r) expected.push_back(r);
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 8; r <= 15; ++r) expected.push_back(r);
  }
  expected.push_back(16);
  expected.push_back(17);
  EXPECT_EQ(Rows(static_cast<int>(expected.size())), expected);
  EXPECT_EQ(loopStartRow, 0);
  EXPECT_EQ(loopRunning, 0);
}

// Without a mark the loop starts at row 0, so the row jumps back to itself once.
TEST_F(PatternFlowTest, LoopEndOnRowZeroRepeatsIt) {
  NewSong(1);
  Put(0, 0, Fx(kEffectExtended, 0x61));
  Play();
  EXPECT_EQ(Rows(3), (std::vector<int>{0, 0, 1}));
}

// The first loop end on the row sets the count to 3 and takes one, leaving 2. A second channel
// finds the loop running and takes another, leaving 1. The jump back to row 0 happens once either
// way.
TEST_F(PatternFlowTest, ChannelsEndingALoopOnOneRowShareTheCount) {
  for (int enders : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << enders << " channels end the loop");
    NewSong(1);
    Put(2, 0, Fx(kEffectExtended, 0x63));
    if (enders == 2) Put(2, 3, Fx(kEffectExtended, 0x63));
    Play();
    EXPECT_EQ(Rows(4), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(loopCount, 3 - enders);
    EXPECT_EQ(loopRunning, 1);
  }
}

// Two loop ends on one row take from the one count, and the loop still ends: once the count is
// used up on a row, or the loop has ended there, the other channel's loop end changes nothing.
TEST_F(PatternFlowTest, TwoLoopEndsOnOneRowStillEnd) {
  struct Case {
    uint8_t lowCount, highCount;
    int plays;  // how often rows 0..2 play in all
  };
  // The lower channel sets the count. With {3, 1} the first pass goes 3 to 2 to 1, the second uses
  // up the last one, and the third ends the loop: three plays. With {1, 3} the count is used up at
  // once, the higher channel's 3 is ignored, and the second pass ends it.
  const Case cases[] = {{1, 1, 2}, {2, 2, 2}, {1, 3, 2}, {3, 1, 3}, {3, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "counts " << int{c.lowCount} << ", " << int{c.highCount});
    NewSong(1);
    Put(2, 0, Fx(kEffectExtended, static_cast<uint8_t>(0x60 + c.lowCount)));
    Put(2, 3, Fx(kEffectExtended, static_cast<uint8_t>(0x60 + c.highCount)));
    Play();
    std::vector<int> expected;
    for (int pass = 0; pass < c.plays; ++pass) expected.insert(expected.end(), {0, 1, 2});
    expected.insert(expected.end(), {3, 4});
    EXPECT_EQ(Rows(static_cast<int>(expected.size())), expected);
    EXPECT_EQ(loopRunning, 0);
  }
}

// The loop state belongs to the song, not to a pattern: a loop left by a jump to another order
// position keeps its count, and the next loop end there goes on counting from it.
TEST_F(PatternFlowTest, ALoopLeftByAJumpKeepsItsCount) {
  NewSong(1);
  Orders({0, 1});
  Put(0, 0, Fx(kEffectExtended, 0x60));
  Put(1, 0, Fx(kEffectExtended, 0x62));
  // This jump comes from a higher channel than the loop end, so it wins, but the loop end has
  // already taken one from its count of 2. In pattern 1 the remaining 1 allows a single repeat; a
  // fresh count would play rows 0 and 1 there three times.
  Put(1, 1, Fx(kEffectPositionJump, 1));
  Put(1, 0, Fx(kEffectExtended, 0x62), 1);
  Play();
  EXPECT_EQ(Rows(7), (std::vector<int>{0, 1, 100, 101, 100, 101, 102}));
  EXPECT_EQ(loopRunning, 0);
}

// Effects apply from the lowest channel up. A break sets the next order and its row, so it
// overrides an earlier jump: 112. A jump changes the order but keeps a row already set by a break:
// 212. The break parameter is read as decimal digits, 0x12 being row 12.
TEST_F(PatternFlowTest, JumpAndBreakOnOneRowFollowChannelOrder) {
  struct Case {
    uint8_t lowEffect, lowParam, highEffect, highParam;
    int orderAndRow;  // order position * 100 + row
  };
  const Case cases[] = {
      {kEffectPositionJump, 2, kNone, 0, 200},
      {kEffectPatternBreak, 0x12, kNone, 0, 112},
      {kEffectPatternBreak, 0x12, kEffectPositionJump, 2, 212},
      {kEffectPositionJump, 2, kEffectPatternBreak, 0x12, 112},
      {kEffectPositionJump, 3, kNone, 0, 6},  // beyond the song: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "low " << int{c.lowEffect} << " high " << int{c.highEffect});
    NewSong(1);
    Orders({0, 1, 2});
    Put(5, 1, Fx(c.lowEffect, c.lowParam));
    Put(5, 2, Fx(c.highEffect, c.highParam));
    Play();
    const std::vector<int> rows = Rows(7);
    EXPECT_EQ(rows[5], 5);
    EXPECT_EQ(rows[6], c.orderAndRow);
  }
}

// 0xE2 plays row 0 two more times, 3 * 4 = 12 ticks in all. The slide rests only on the very first
// of them, hence 11 steps; if each repeat began like a new row, it would take only 3 * 3 = 9.
TEST_F(PatternFlowTest, PatternDelayKeepsTheRunningEffectsGoing) {
  NewSong(4);
  Put(0, 0, Cell(kC4, kOneShot, 60, kEffectVolumeSlide, 0x01));
  Put(0, 1, Fx(kEffectExtended, 0xE2));
  Put(1, 0, Cell(kNone, 0, kNone, kEffectVolumeSlide, 0x00));
  Play();
  EXPECT_EQ(Rows(12), std::vector<int>(12, 0));
  EXPECT_EQ(Channel(0).volume, 60 - 11);
  Tick();
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Channel(0).volume, 60 - 11) << "the slide waits for tick 1 again";
  Tick();
  EXPECT_EQ(Channel(0).volume, 60 - 12) << "zero took the remembered parameter";
}

}  // namespace
}  // namespace veska_test
