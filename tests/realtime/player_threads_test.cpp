// The player with its timer interrupt on a second thread, as in the real-time mode: the main
// flow follows the song position and stops the player while interrupts keep arriving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/machine.h"
#include "machine/pit.h"
#include "platform/binding.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player_engine/test_song.h"

namespace veska::testing {
namespace {

TEST(PlayerThreadsTest, MainFlowFollowsAndStopsWhileTheInterruptRuns) {
  machine::MachineConfig config;
  machine::Machine machine(config);
  platform::BindMachine(&machine);
  PlayerInit();
  auto song = std::make_unique<TestSong>();
  song->SetOrders({0, 1, 2});
  song->SetSpeed(1);
  song->SetTempo(255);
  song->SetInstrument(1, 16, 1000);
  for (int r = 0; r < 64; r += 4) song->Put(0, r, 0, 0x40, 1);
  song->Install();

  std::atomic<bool> done{false};
  std::thread interrupts([&] {
    while (!done.load(std::memory_order_acquire)) machine.Advance(1193 * 8);
  });

  PlayerStart();
  // A position change needs 64 rows of about 10 interrupts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int rowSum = 0;
  while (orderPos == 0 && std::chrono::steady_clock::now() < deadline) {
    rowSum += row;  // read whole while the interrupt writes it
    std::this_thread::yield();
  }
  EXPECT_NE(orderPos, 0);
  EXPECT_GE(rowSum, 0);
  PlayerStop();
  PlayerUnload();

  done.store(true, std::memory_order_release);
  interrupts.join();
  platform::BindMachine(nullptr);
  EXPECT_EQ(playing, 0);
}

}  // namespace
}  // namespace veska::testing
