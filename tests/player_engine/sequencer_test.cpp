// The tick sequencer: order positions, skip markers, speed 0, pattern delay and breaks past the
// end of the song.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player_engine/engine_rig.h"

namespace veska::testing {
namespace {

using SequencerTest = EngineTest;

// The pattern of every processed row, in runs: {pattern, rows} pairs.
std::vector<std::pair<uint16_t, int>> Runs(const std::vector<uint16_t>& rows) {
  std::vector<std::pair<uint16_t, int>> runs;
  for (uint16_t p : rows) {
    if (runs.empty() || runs.back().first != p) {
      runs.push_back({p, 1});
    } else {
      ++runs.back().second;
    }
  }
  return runs;
}

struct OrderCase {
  const char* name;
  std::vector<uint8_t> orders;
  std::vector<std::pair<uint16_t, int>> runs;  // over 64 * 3 + 1 rows
};

TEST_F(SequencerTest, OrderPositionsPassOverSkipMarkers) {
  const OrderCase cases[] = {
      {"marker between patterns", {3, 254, 5}, {{3, 64}, {5, 64}, {3, 64}, {5, 1}}},
      {"marker at position 0 on the wrap", {254, 1, 2}, {{1, 64}, {2, 64}, {1, 64}, {2, 1}}},
      {"markers at the end", {4, 6, 254, 254}, {{4, 64}, {6, 64}, {4, 64}, {6, 1}}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (playing == 1) PlayerStop();
    song_ = std::make_unique<TestSong>();
    song_->SetOrders({});
    song_->Install();
    std::memset(orderList, 0, sizeof orderList);
    for (size_t i = 0; i < c.orders.size(); ++i) orderList[i] = c.orders[i];
    orderCount = static_cast<int16_t>(c.orders.size());
    initialSpeed = 1;
    PlayerStart();
    song_->ClearCalls();
    std::vector<uint8_t> positions;
    for (int i = 0; i < 64 * 3 + 1; ++i) {
      PlayerTick();
      positions.push_back(orderPos);
    }
    EXPECT_EQ(Runs(song_->RowsBegun()), c.runs);
    for (uint8_t p : positions) {
      EXPECT_LT(p, orderCount);
      EXPECT_NE(orderList[p], 254);
    }
  }
}

TEST_F(SequencerTest, SongOfOnlySkipMarkersHalts) {
  song_->SetSpeed(3);
  Start();
  std::memset(orderList, 254, sizeof orderList);
  Ticks(3 * 70);
  EXPECT_EQ(speed, 0);
  const uint8_t pos = orderPos, r = row;
  song_->ClearCalls();
  Ticks(100);
  EXPECT_TRUE(song_->RowsBegun().empty());
  EXPECT_EQ(orderPos, pos);
  EXPECT_EQ(row, r);
}

TEST_F(SequencerTest, SpeedZeroFreezesPositionAndRow) {
  song_->SetOrders({0, 1});
  song_->SetSpeed(2);
  Start();
  Ticks(2 * 70 + 1);  // first tick of order 1, row 6
  ASSERT_EQ(orderPos, 1);
  ASSERT_EQ(row, 6);
  speed = 0;
  song_->ClearCalls();
  const uint8_t t = tick;
  Ticks(500);
  EXPECT_EQ(orderPos, 1);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(tick, t);
  EXPECT_TRUE(song_->RowsBegun().empty());
}

TEST_F(SequencerTest, InitialSpeedZeroPlaysNothing) {
  song_->SetSpeed(0);
  Start();
  Ticks(300);
  EXPECT_EQ(orderPos, 0);
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(song_->RowsBegun().empty());
}

TEST_F(SequencerTest, PatternDelayRepeatsTheRowWithoutItsCells) {
  song_->SetSpeed(4);
  Start();
  PlayerTick();  // row 0, first tick: cells processed
  ASSERT_EQ(song_->RowsBegun().size(), 1u);
  patternDelay = 2;  // as the row's pattern-delay command leaves it
  int ticks = 1;
  while (row == 0 && ticks < 100) {
    PlayerTick();
    ++ticks;
  }
  // Row 0 played 3 times 4 ticks; the 13th tick is row 1's first.
  EXPECT_EQ(ticks, 13);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(patternDelay, 0);
  EXPECT_EQ(song_->RowsBegun().size(), 2u);
}

// A break on the last order position leaves the next position beyond the song; it is never
// processed, at speed 1 as at higher speeds.
TEST_F(SequencerTest, BreakBeyondTheLastPositionReturnsToTheStart) {
  for (int16_t s : {1, 2, 6}) {
    SCOPED_TRACE(s);
    if (playing == 1) PlayerStop();
    song_ = std::make_unique<TestSong>();
    song_->SetOrders({254, 2, 3});
    song_->SetSpeed(s);
    Start();
    while (!(orderPos == 2 && tick == 1)) PlayerTick();  // first tick of the last position
    // What the break's row effect leaves: the position after, row 5.
    nextOrderPos = 3;
    nextRow = 5;
    jumpPending = 1;
    song_->ClearCalls();
    std::vector<uint8_t> positions;
    for (int i = 0; i < s; ++i) {
      PlayerTick();
      positions.push_back(orderPos);
    }
    EXPECT_EQ(song_->RowsBegun(), std::vector<uint16_t>{2});
    EXPECT_EQ(orderPos, 1);
    EXPECT_EQ(row, 5);
    if (s > 1) {
      EXPECT_EQ(positions.front(), 3);  // seen for one tick
    }
    if (s > 2) {
      // A position at the song's length goes back to the start on the next tick, not only
      // when the row ends.
      EXPECT_EQ(positions[1], 1);
    }
  }
}

TEST_F(SequencerTest, AnnouncesWhatPlaysNext) {
  song_->SetOrders({1, 2, 3});
  song_->SetSpeed(1);
  Start();
  Ticks(63);  // row 62
  ASSERT_EQ(row, 62);
  song_->ClearCalls();
  PlayerTick();  // row 63 of position 0: the pattern of position 1 follows
  ASSERT_EQ(row, 63);
  std::vector<StoreCall> announced;
  for (const StoreCall& c : song_->Calls()) {
    if (c.kind == StoreCallKind::kAnnounce) announced.push_back(c);
  }
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].pattern, 2);

  // Row 63 of the last position announces position 0.
  Ticks(128);
  ASSERT_EQ(orderPos, 2);
  ASSERT_EQ(row, 63);
  EXPECT_EQ(song_->Calls().back().kind, StoreCallKind::kAnnounce);
  EXPECT_EQ(song_->Calls().back().pattern, 1);
}

TEST_F(SequencerTest, FirstTickCallsTheStoreAroundTheRow) {
  song_->SetOrders({3});
  song_->SetSpeed(2);
  Start();
  Ticks(2);
  std::vector<StoreCallKind> kinds;
  for (const StoreCall& c : song_->Calls()) {
    EXPECT_EQ(c.pattern, 3);
    kinds.push_back(c.kind);
  }
  // Row start and the row effects each fetch the block between the two notifications.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), StoreCallKind::kBeginRow);
  EXPECT_EQ(kinds.back(), StoreCallKind::kEndRow);
  for (size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], StoreCallKind::kGetPattern);
}

}  // namespace
}  // namespace veska::testing
