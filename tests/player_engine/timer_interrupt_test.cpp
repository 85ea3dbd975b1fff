// The timer interrupt: tick lengths from the tempo, chaining to the previous handler, the
// end-of-interrupt, and the player's start and stop around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player_engine/engine_rig.h"

namespace veska::testing {
namespace {

using TimerInterruptTest = EngineTest;

struct TempoCase {
  int16_t tempo;
  // 10000 / tempo rounded down, in quarters of an interrupt: 150 gives 66, or 16.5 interrupts a
  // tick.
  uint16_t interval;
  int first;                 // interrupts before the first tick
  std::vector<int> lengths;  // the repeating tick lengths after it
};

// The expected lengths are those of a countdown that loses 4 at each interrupt, ticks once fewer
// than 4 are left and carries that remainder into the next tick. At tempo 150, 66 reaches 2 after
// 16 interrupts; 2 + 66 = 68 then takes 17 and leaves 0, so 16 follows. At 255 the remainders 3,
// 2, 1, 0 give three ticks of 10 and one of 9, which averages 9.75.
TEST_F(TimerInterruptTest, TickLengthFollowsTempo) {
  const TempoCase cases[] = {
      {125, 80, 20, {20}},
      {150, 66, 16, {17, 16}},
      {255, 39, 9, {10, 10, 10, 9}},
      {0, 80, 20, {20}},  // no tempo in the file: the default 125
      // Below anything the tempo command sets, but a file may start there.
      {32, 312, 78, {78}},
      {1, 10000, 2500, {2500}},
  };
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(c.tempo);
    // PlayerStart has no effect while a song plays, so the new tempo would not be taken up without
    // this stop.
    if (playing == 1) PlayerStop();
    // The new song registers itself as the current one before the old one is destroyed, and the
    // old destructor leaves that registration alone.
    song_ = std::make_unique<TestSong>();
    song_->SetTempo(c.tempo);
    song_->SetSpeed(100);
    Start();
    EXPECT_EQ(tickInterval, c.interval);
    // Slow tempos need a longer run: at tempo 1, 25000 interrupts give ten ticks, enough for the
    // check on the count below.
    const std::vector<int> lengths = TickLengths(std::max(300, 10 * c.first));
    ASSERT_GT(lengths.size(), 8u);
    EXPECT_EQ(lengths[0], c.first);
    for (size_t i = 1; i < lengths.size(); ++i) {
      EXPECT_EQ(lengths[i], c.lengths[(i - 1) % c.lengths.size()]) << "tick " << i;
    }
  }
}

TEST_F(TimerInterruptTest, RowAtTempo125Speed6Lasts120Interrupts) {
  song_->SetTempo(125);
  song_->SetSpeed(6);
  Start();
  std::vector<int> rowStarts;
  uint8_t seen = row;
  // Row 0 starts at the first tick, interrupt 20, without changing the row number; the four
  // changes then follow every 6 * 20 = 120 interrupts. That is why five rows are begun but only
  // four starts are recorded.
  for (int i = 1; i <= 20 + 120 * 4; ++i) {
    OneInterrupt();
    if (row != seen) {
      rowStarts.push_back(i);
      seen = row;
    }
  }
  EXPECT_EQ(rowStarts, (std::vector<int>{140, 260, 380, 500}));
  EXPECT_EQ(song_->RowsBegun().size(), 5u);
}

TEST_F(TimerInterruptTest, ChainsAbout18TimesASecondAndAcknowledgesEachInterruptOnce) {
  Start();
  EXPECT_EQ(machine_.pit().Divisor(), 1193u);
  const uint32_t biosBefore = machine_.vectors().BiosTicks();
  // The number the next interrupt will have, to compare with the numbers logged for each
  // acknowledgement.
  const uint64_t first = machine_.DeliveredInterrupts() + 1;
  constexpr int kInterrupts = 10002;  // about 10 seconds
  for (int i = 0; i < kInterrupts; ++i) OneInterrupt();

  // The accumulator overflows once per 65536 / 1193 interrupts: 182 times in 10 seconds.
  EXPECT_EQ(machine_.vectors().BiosTicks() - biosBefore, kInterrupts * 1193u / 65536u);
  EXPECT_EQ(machine_.vectors().BiosTicks() - biosBefore, 182u);
  // The BIOS handler acknowledges for itself, so a second acknowledgement on chained interrupts
  // would add 182 entries here.
  ASSERT_EQ(log_.eoiAtInterrupt.size(), static_cast<size_t>(kInterrupts));
  for (int i = 0; i < kInterrupts; ++i) {
    ASSERT_EQ(log_.eoiAtInterrupt[i], first + i) << "interrupt " << i;
  }
}

TEST_F(TimerInterruptTest, StartTwiceHasNoFurtherEffect) {
  song_->SetSpeed(1);
  Start();
  // Seventy ticks at speed 1 are seventy rows, which takes the player away from its starting state
  // so that a restart would show.
  for (int i = 0; i < 20 * 70; ++i) OneInterrupt();
  const uint8_t pos = orderPos, r = row, t = tick;
  const uint16_t countdown = tickCountdown;
  log_.Clear();
  song_->ClearCalls();

  PlayerStart();

  EXPECT_EQ(log_.outCount, 0);
  EXPECT_TRUE(song_->Calls().empty());
  EXPECT_EQ(orderPos, pos);
  EXPECT_EQ(row, r);
  EXPECT_EQ(tick, t);
  EXPECT_EQ(tickCountdown, countdown);
  EXPECT_EQ(machine_.vectors().Get(8), &TimerInterrupt);
}

TEST_F(TimerInterruptTest, StartWithoutModuleDoesNothing) {
  log_.Clear();
  PlayerStart();
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(machine_.vectors().Get(8), machine_.vectors().BiosTimerHandler());
  EXPECT_EQ(log_.outCount, 0);
}

TEST_F(TimerInterruptTest, StopRestoresTimerAndVectorAndStopsAllVoices) {
  Start();
  EXPECT_EQ(machine_.vectors().Get(8), &TimerInterrupt);
  for (int i = 0; i < 100; ++i) OneInterrupt();
  // Only what the stop itself writes may satisfy the voice checks below.
  log_.Clear();

  PlayerStop();

  EXPECT_EQ(playing, 0);
  EXPECT_EQ(timerDivisor, 65535);
  EXPECT_EQ(machine_.pit().Divisor(), 65535u);
  EXPECT_EQ(machine_.vectors().Get(8), machine_.vectors().BiosTimerHandler());
  // All 32 voices of the card are checked, not just those the song's channels use.
  for (uint8_t v = 0; v < 32; ++v) {
    SCOPED_TRACE(static_cast<int>(v));
    auto control = log_.Last(v, kRegVoiceControl);
    ASSERT_TRUE(control.has_value());
    EXPECT_EQ(*control & 3, 3);  // stopped
    EXPECT_EQ(log_.Last(v, kRegCurrentVolume), 0);
    EXPECT_EQ(log_.LastAddress(v, kRegCurrentHigh), 0u);
  }
  // The BIOS handler alone acknowledges from now on, at the slow rate.
  const uint32_t bios = machine_.vectors().BiosTicks();
  // At divisor 65535 every interrupt is a BIOS tick, while during playback only about one in 55
  // was passed on.
  for (int i = 0; i < 3; ++i) OneInterrupt();
  EXPECT_EQ(machine_.vectors().BiosTicks(), bios + 3);
}

TEST_F(TimerInterruptTest, UnloadStopsPlaybackAndReleasesTheModule) {
  song_->SetInstrument(1, 16, 100);
  Start();
  // Stands for card memory taken up by samples; unloading must return it to 16, the value
  // PlayerInit also sets.
  cardMemoryNext = 5000;
  PlayerUnload();
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(song_->freeAllCount, 1);
  EXPECT_EQ(cardMemoryNext, 16u);
  EXPECT_EQ(instruments[1].length, 0u);
  EXPECT_EQ(machine_.vectors().Get(8), machine_.vectors().BiosTimerHandler());

  PlayerUnload();  // nothing loaded: nothing more to free
  EXPECT_EQ(song_->freeAllCount, 1);
}

TEST_F(TimerInterruptTest, InitResetsChannelsAndSavesTheTimerVector) {
  // Values unlike the defaults, so the checks fail if the reset passes this channel by.
  channels[5].volume = 40;
  channels[5].effect = 3;
  PlayerInit();
  const ChannelState& ch = channels[5];
  EXPECT_EQ(ch.volume, 0);
  EXPECT_EQ(ch.period, 1712);
  EXPECT_EQ(ch.targetPeriod, 1712);
  EXPECT_EQ(ch.note, 0x40);
  EXPECT_EQ(ch.baseNote, 0x40);
  EXPECT_EQ(ch.pan, 7);
  EXPECT_EQ(ch.effect, 255);
  EXPECT_EQ(previousTimerHandler, machine_.vectors().BiosTimerHandler());
  EXPECT_EQ(cardMemoryNext, 16u);
  EXPECT_EQ(globalVolume, 64);
}

}  // namespace
}  // namespace veska::testing
