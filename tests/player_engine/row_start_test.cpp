// Row start: note periods, the card's frequency value, how each cell starts, holds or delays
// its channel's voice, and the note-start effects.
#include "player/row_start.h"

#include <gtest/gtest.h>

#include "player/periods.h"
#include "player_engine/engine_rig.h"

namespace veska::testing {
namespace {

// Each test puts cells into the fixture's song, plays up to the row under test and compares
// channel 0's state with the card registers decoded by the port log. PlayRows is the common path:
// earlier rows go through the whole tick, the last through row start alone, so the checks see what
// row start did before a slide or other row effect can change it. The player's state is global, so
// tests that loop over cases stop the player before starting it again. Cells and instruments stay
// in the song until overwritten or until a new TestSong replaces it.
constexpr uint32_t kSample1 = 0x1000;
constexpr uint32_t kSample2 = 0x3000;
// A note holds its octave in the high four bits and its semitone in the low four, so 0x5B is B-5
// and adding 0x10 halves the period.
constexpr uint8_t kC4 = 0x40;
constexpr uint8_t kC5 = 0x50;

class RowStartTest : public EngineTest {
 protected:
  RowStartTest() {
    song_->SetSpeed(1);  // every tick is a row's first
    // The two instruments differ in address, length and default volume, so a check on any of these
    // shows which one a cell loaded. Their C-4 speeds are equal, which gives a note the same
    // period on both.
    song_->SetInstrument(1, kSample1, 1000, 8363, 64);
    song_->SetInstrument(2, kSample2, 2000, 8363, 48);
  }
  // Plays rows 0 .. n-2 through the sequencer, then row start alone for row n-1, so that no
  // effect pass acts after it; the log then holds only that row start's port writes.
  void PlayRows(int n) {
    // Expects n of at least 1, and a stopped player when called again within a test.
    Start();
    for (int i = 0; i < n - 1; ++i) PlayerTick();
    // After n - 1 ticks the sequencer still stands on row n - 2, so the row is moved on by hand
    // before row start reads its cells.
    row = static_cast<uint8_t>(n - 1);
    log_.Clear();
    StartRow();
  }
  // The current address is the sign of a restart: a held voice may get new ramp registers, but its
  // play position is not written.
  bool Started(uint8_t voice) const { return !log_.For(voice, kRegCurrentHigh).empty(); }
  const ChannelState& ch0() const { return channels[0]; }
};

// Halving the period doubles the result, as 1712 and 856 give 194 and 388. Period 5 would give
// over 66,000, so it saturates at 65535, and a zero period or rate gives the same maximum instead
// of dividing by zero.
TEST(PeriodToGusFrequencyTest, DividesByPeriodAndRate) {
  struct Case {
    uint32_t period;
    uint16_t rateFactor;
    uint16_t frequency;
  };
  const Case cases[] = {
      {1712, 7056, 194}, {856, 7056, 388}, {1712, 3072, 446},  // 32 voices
      {32000, 7056, 10}, {5, 7056, 65535},                     // quotient above 16 bits
      {0, 7056, 65535},  {1712, 0, 65535},
  };
  // This test runs without the fixture, so it has to put the global rate factor back itself.
  const uint16_t saved = gusRateFactor;
  for (const Case& c : cases) {
    gusRateFactor = c.rateFactor;
    EXPECT_EQ(PeriodToGusFrequency(c.period), c.frequency) << c.period << " at " << c.rateFactor;
  }
  gusRateFactor = saved;
}

// Volume 64 becomes 64512, which is 0xFC00; the ramp registers hold only the high byte, hence the
// end value 0xFC. Playback and loop start lie two bytes into the sample, while the end is its
// start plus its length of 1000.
TEST_F(RowStartTest, NoteStartsVoiceQuietlyAndRampsToItsVolume) {
  song_->Put(0, 0, 0, kC4, 1);
  PlayRows(1);
  EXPECT_EQ(ch0().period, 1712);
  EXPECT_EQ(ch0().targetPeriod, 1712);
  EXPECT_EQ(ch0().note, kC4);
  EXPECT_EQ(ch0().baseNote, kC4);
  EXPECT_EQ(ch0().instrument, 1);
  EXPECT_EQ(ch0().volume, 64);
  EXPECT_EQ(ch0().gusVolume, 64512);
  EXPECT_EQ(log_.Last(0, kRegFrequency), 194);
  EXPECT_EQ(log_.LastAddress(0, kRegCurrentHigh), kSample1 + 2);
  EXPECT_EQ(log_.LastAddress(0, kRegLoopStartHigh), kSample1 + 2);
  EXPECT_EQ(log_.LastAddress(0, kRegLoopEndHigh), kSample1 + 1000);
  EXPECT_EQ(log_.Last(0, kRegVoiceControl), 0);  // runs once to the end
  auto volumes = log_.For(0, kRegCurrentVolume);
  // The second volume write is the level the ramp starts from, so there must be two before it is
  // indexed.
  ASSERT_GE(volumes.size(), 2u);
  EXPECT_EQ(volumes[1].value, 0x4E00);
  EXPECT_EQ(log_.Last(0, kRegRampStart), 0x4E);
  EXPECT_EQ(log_.Last(0, kRegRampEnd), 0xFC);
  EXPECT_EQ(log_.Last(0, kRegRampRate), 31);
  EXPECT_EQ(log_.Last(0, kRegRampControl), 0);  // ramping up
  EXPECT_FALSE(log_.Touched(1));                // empty cells start nothing
}

TEST_F(RowStartTest, LoopedSampleStartsInLoopMode) {
  Instrument& inst = song_->SetInstrument(3, 0x8000, 4000);
  TestSong::SetLoop(inst, 1000, 3000);
  song_->Put(0, 0, 2, kC5, 3);
  PlayRows(1);
  // Bit 3 of voice control turns looping on; the stop bits 0 and 1 are clear.
  EXPECT_EQ(log_.Last(2, kRegVoiceControl), 8);
  EXPECT_EQ(log_.LastAddress(2, kRegCurrentHigh), 0x8000u + 2);
  EXPECT_EQ(log_.LastAddress(2, kRegLoopStartHigh), 0x8000u + 1000);
  EXPECT_EQ(log_.LastAddress(2, kRegLoopEndHigh), 0x8000u + 3000);
  EXPECT_EQ(log_.Last(2, kRegFrequency), 388);
}

// The period is the note's table value shifted by octave and scaled by 8363 over the C-4 speed:
// 1712 * 8363 / 22050 gives 649. A finetune command replaces the instrument's speed for the note.
// Results are held within 5 to 32000: C-0 at speed 1000 would come to about 229,000, and octave 15
// shifts the value down to nothing.
TEST_F(RowStartTest, NotePeriodByFormatAndC4Speed) {
  struct Case {
    const char* name;
    uint8_t note;
    uint32_t c4Speed;
    uint8_t effect, param;
    int16_t format;
    uint16_t period;
  };
  const Case cases[] = {
      {"C-4", kC4, 8363, kNoEffect, 0, kFormatS3m, 1712},
      {"C-5", kC5, 8363, kNoEffect, 0, kFormatMod, 856},
      {"C-4 with finetune F", kC4, 8363, kEffectExtended, 0x5F, kFormatS3m, 1729},
      // Shifting first truncates 453.5 to 453; scaling first keeps it.
      {"B-5 with finetune F, S3M form", 0x5B, 8363, kEffectExtended, 0x5F, kFormatS3m, 457},
      {"B-5 with finetune F, MOD form", 0x5B, 8363, kEffectExtended, 0x5F, kFormatMod, 458},
      {"C-4 at 22050 Hz", kC4, 22050, kNoEffect, 0, kFormatS3m, 649},
      {"clamped high", 0x00, 1000, kNoEffect, 0, kFormatS3m, 32000},
      {"clamped low", 0xFB, 8363, kNoEffect, 0, kFormatMod, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (playing == 1) PlayerStop();
    // A new song has none of the fixture's settings, so speed and instrument are set again. The
    // player is stopped before the old song is destroyed.
    song_ = std::make_unique<TestSong>();
    song_->SetSpeed(1);
    song_->SetFormat(c.format);
    song_->SetInstrument(1, kSample1, 1000, c.c4Speed);
    song_->Put(0, 0, 0, c.note, 1, kNoVolume, c.effect, c.param);
    PlayRows(1);
    EXPECT_EQ(ch0().period, c.period);
    EXPECT_EQ(ch0().targetPeriod, c.period);
    EXPECT_EQ(log_.Last(0, kRegFrequency), PeriodToGusFrequency(c.period));
  }
}

// Row 0 plays at volume 32 from its volume column. The lone instrument number brings back the
// default of 64, so the sounding voice ramps from 0xEC to 0xFC without a jump in position or
// pitch.
TEST_F(RowStartTest, SameInstrumentAloneRampsWithoutRestart) {
  song_->Put(0, 0, 0, kC4, 1, 32);
  song_->Put(0, 1, 0, kNoNote, 1);
  PlayRows(2);
  EXPECT_FALSE(Started(0));
  EXPECT_EQ(ch0().volume, 64);
  EXPECT_EQ(log_.Last(0, kRegRampStart), 0xEC);  // volume 32
  EXPECT_EQ(log_.Last(0, kRegRampEnd), 0xFC);
  EXPECT_EQ(log_.Last(0, kRegFrequency), std::nullopt);
}

// A change of sample cannot be made on a sounding voice, so it restarts; with no note in the cell,
// C-5 and its frequency 388 carry over.
TEST_F(RowStartTest, OtherInstrumentAloneStartsAtCurrentPitch) {
  song_->Put(0, 0, 0, kC5, 1);
  song_->Put(0, 1, 0, kNoNote, 2);
  PlayRows(2);
  EXPECT_TRUE(Started(0));
  EXPECT_EQ(log_.LastAddress(0, kRegCurrentHigh), kSample2 + 2);
  EXPECT_EQ(log_.Last(0, kRegFrequency), 388);
  EXPECT_EQ(ch0().instrument, 2);
  EXPECT_EQ(ch0().volume, 48);
  EXPECT_EQ(ch0().note, kC5);
}

// The new note only moves the target. The period still reads 1712 because the slide itself belongs
// to the row effects, which PlayRows leaves out for the last row.
TEST_F(RowStartTest, TonePortamentoSetsTargetAndKeepsVoice) {
  for (uint8_t effect : {kEffectTonePorta, kEffectTonePortaVolSlide}) {
    SCOPED_TRACE(static_cast<int>(effect));
    if (playing == 1) PlayerStop();
    song_->Put(0, 0, 0, kC4, 1);
    song_->Put(0, 1, 0, kC5, 0, kNoVolume, effect, 0x10);
    PlayRows(2);
    EXPECT_FALSE(Started(0));
    EXPECT_EQ(ch0().period, 1712);
    EXPECT_EQ(ch0().targetPeriod, 856);
    EXPECT_EQ(ch0().note, kC5);
    EXPECT_EQ(log_.Last(0, kRegFrequency), std::nullopt);
  }
}

// The new sample forces a restart, but the voice is programmed with the old period, 1712, so the
// slide to 856 still begins from where the pitch was.
TEST_F(RowStartTest, TonePortamentoWithOtherInstrumentRestartsAtCurrentPitch) {
  song_->Put(0, 0, 0, kC4, 1);
  song_->Put(0, 1, 0, kC5, 2, kNoVolume, kEffectTonePorta, 0x10);
  PlayRows(2);
  EXPECT_TRUE(Started(0));
  EXPECT_EQ(log_.LastAddress(0, kRegCurrentHigh), kSample2 + 2);
  EXPECT_EQ(log_.Last(0, kRegFrequency), 194);
  EXPECT_EQ(ch0().period, 1712);
  EXPECT_EQ(ch0().targetPeriod, 856);
}

// In 0xD3 the high digit selects the delay and the low digit is its tick. The channel takes the
// whole cell at once, but the old note sounds on because no register is written.
TEST_F(RowStartTest, NoteDelayStoresTheNoteAndSendsNothing) {
  song_->Put(0, 0, 0, kC4, 1);
  song_->Put(0, 1, 0, kC5, 2, kNoVolume, kEffectExtended, 0xD3);
  PlayRows(2);
  EXPECT_FALSE(log_.Touched(0));
  EXPECT_EQ(ch0().note, kC5);
  EXPECT_EQ(ch0().period, 856);
  EXPECT_EQ(ch0().volume, 48);
  EXPECT_EQ(ch0().instrument, 2);
}

// The instrument alone would let the voice run on, as its number is unchanged. A delay of 0 makes
// it start again, from the quiet level 0x4E and not from its current volume.
TEST_F(RowStartTest, NoteDelayZeroRestartsWhereTheCellWouldHold) {
  song_->Put(0, 0, 0, kC4, 1);
  song_->Put(0, 1, 0, kNoNote, 1, kNoVolume, kEffectExtended, 0xD0);
  PlayRows(2);
  EXPECT_TRUE(Started(0));
  EXPECT_EQ(log_.LastAddress(0, kRegCurrentHigh), kSample1 + 2);
  EXPECT_EQ(log_.Last(0, kRegRampStart), 0x4E);
}

TEST_F(RowStartTest, ImmediateNoteCutStopsTheVoice) {
  song_->Put(0, 0, 0, kC4, 1, kNoVolume, kEffectExtended, 0xC0);
  PlayRows(1);
  EXPECT_FALSE(Started(0));
  auto control = log_.Last(0, kRegVoiceControl);
  ASSERT_TRUE(control.has_value());
  // Bits 0 and 1 are the two stop bits of voice control; the others are left open.
  EXPECT_EQ(*control & 3, 3);
}

// The marker goes into note but not into baseNote, which keeps C-4 for the following row to
// restore.
TEST_F(RowStartTest, NoteCutMarkerStartsNothingAndLastsOneRow) {
  song_->Put(0, 0, 0, kC4, 1);
  song_->Put(0, 1, 0, kNoteCut);
  PlayRows(2);
  EXPECT_FALSE(log_.Touched(0));
  EXPECT_EQ(ch0().note, kNoteCut);
  EXPECT_EQ(ch0().baseNote, kC4);
  // The next row, empty, takes the base note back: the row effects stop the voice only on the
  // row of the marker.
  row = 2;
  StartRow();
  EXPECT_EQ(ch0().note, kC4);
}

// Instrument 2 supplies volume 48 unless the cell overrides it. An offset counts in units of 256
// bytes and replaces the usual two-byte skip: 0x02 starts at 512, while 0x10 would mean 4096 and
// is limited to the sample's length of 2000.
TEST_F(RowStartTest, NoteStartEffectsOnVolumeAndOffset) {
  struct Case {
    const char* name;
    uint8_t volume, effect, param;
    uint16_t channelVolume;
    uint32_t startAddress;
    uint8_t startHandled;
  };
  const Case cases[] = {
      {"volume column", 20, kNoEffect, 0, 20, kSample2 + 2, 0},
      {"volume column 64 left to the row effects", 64, kNoEffect, 0, 48, kSample2 + 2, 0},
      {"set volume", kNoVolume, kEffectSetVolume, 30, 30, kSample2 + 2, 1},
      {"set volume clamped", kNoVolume, kEffectSetVolume, 80, 64, kSample2 + 2, 1},
      {"sample offset", kNoVolume, kEffectSampleOffset, 0x02, 48, kSample2 + 512, 1},
      {"sample offset past the end", kNoVolume, kEffectSampleOffset, 0x10, 48, kSample2 + 2000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (playing == 1) PlayerStop();
    song_->Put(0, 0, 0, kC4, 2, c.volume, c.effect, c.param);
    PlayRows(1);
    EXPECT_EQ(ch0().volume, c.channelVolume);
    EXPECT_EQ(ch0().gusVolume, GusVolumeFor(c.channelVolume));
    EXPECT_EQ(log_.LastAddress(0, kRegCurrentHigh), c.startAddress);
    EXPECT_EQ(ch0().startHandled, c.startHandled);
    // When row start has dealt with the effect itself, the channel keeps the command, with a
    // set-volume parameter already limited: 80 is stored as 64.
    if (c.startHandled) {
      EXPECT_EQ(ch0().effect, c.effect);
      EXPECT_EQ(ch0().param, c.effect == kEffectSetVolume ? c.channelVolume : c.param);
    }
  }
}

TEST_F(RowStartTest, PitchReturnsToBaseNoteAfterArpeggio) {
  struct Case {
    const char* name;
    uint8_t instrument;
    uint16_t baseNote;
    uint16_t period;  // after the next row start
    bool programmed;
  };
  song_->SetInstrument(3, 0x5000, 500, 0);  // no C-4 speed
  const Case cases[] = {
      {"base note", 1, kC4, 1712, true},
      {"base note cut: no pitch to return to", 1, kNoteCut, 1140, false},
      {"instrument without C-4 speed", 3, kC4, 1140, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (playing == 1) PlayerStop();
    song_->Put(0, 0, 0, kC4, c.instrument);
    PlayRows(1);
    // As an arpeggio row leaves the channel.
    channels[0].effect = kEffectArpeggio;
    channels[0].baseNote = c.baseNote;
    // Seven semitones above C-4, with a matching period, so a return to the base note shows in
    // both fields.
    channels[0].note = 0x47;
    channels[0].period = 1140;
    row = 1;  // empty
    log_.Clear();
    StartRow();
    // The note is taken back in all three cases; the period and the card follow only when a pitch
    // can be computed from it.
    EXPECT_EQ(ch0().note, c.baseNote);
    EXPECT_EQ(ch0().period, c.period);
    EXPECT_EQ(log_.Last(0, kRegFrequency).has_value(), c.programmed);
    if (c.programmed) {
      EXPECT_EQ(log_.Last(0, kRegFrequency), 194);
    }
    EXPECT_FALSE(Started(0));
  }
}

// Damaged or odd modules: nothing divides by zero or reads past a table, and a channel that
// cannot sound stays silent.
TEST_F(RowStartTest, UnplayableInstrumentsStaySilent) {
  struct Case {
    const char* name;
    uint8_t instrument;
  };
  song_->SetInstrument(3, 0x5000, 500, 0);  // no C-4 speed
  const Case cases[] = {
      {"C-4 speed 0", 3},
      {"no instrument yet", 0},
      {"number beyond the table", 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (playing == 1) PlayerStop();
    song_->Put(0, 0, 0, kC4, c.instrument);
    PlayRows(1);
    EXPECT_FALSE(Started(0));
    EXPECT_EQ(ch0().period, 1712);  // untouched since the reset
    // A number such as 150 must not be kept in the channel, since later rows would index the
    // instrument table with it.
    EXPECT_LT(ch0().instrument, 100);
  }
}

TEST_F(RowStartTest, DefaultVolumeAbove64CountsAs64) {
  song_->SetInstrument(4, 0x6000, 100, 8363, 90);
  song_->Put(0, 0, 0, kC4, 4);
  PlayRows(1);
  EXPECT_EQ(ch0().volume, 64);
  EXPECT_EQ(ch0().gusVolume, 64512);
}

// Two rows pass through the full tick and the third through row start, none with pattern data. The
// log covers the third.
TEST_F(RowStartTest, MissingPatternIsARowOfEmptyCells) {
  song_->SetOrders({5});
  song_->SetMissingPattern(5);
  PlayRows(3);
  for (uint8_t v = 0; v < 4; ++v) EXPECT_FALSE(log_.Touched(v));
}

}  // namespace
}  // namespace veska::testing
