// The window's real-time path without a window: the sound side pulled by a stand-in device
// thread, the presentation's main flow handing frames through the frame queue, and a display
// thread taking them when their sound plays. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/frame_queue.h"
#include "host/headless_runner.h"
#include "host/realtime_audio.h"
#include "platform/exit.h"
#include "platform/interrupts.h"
#include "presentation/presentation.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr std::size_t kRequest = 512;

std::filesystem::path Assets() {
  return std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
}

bool Silent(const std::vector<int16_t>& samples) {
  for (int16_t s : samples) {
    if (s != 0) return false;
  }
  return true;
}

// A machine without a card and its sound side, requested from by hand on one thread.
struct SoundWithoutCard {
  static machine::MachineConfig Config() {
    machine::MachineConfig config;
    config.dataDir = Assets();
    config.gusPresent = false;
    return config;
  }
  machine::Machine& machine() { return session.machine(); }

  host::MachineSession session{Config()};
  host::RealtimeAudio audio{session.machine(), kRate, kRequest};
  std::vector<int16_t> buffer = std::vector<int16_t>(kRequest * 2);
};

TEST(WindowAudio, DevicePullsTheMachineWhileFramesReachTheDisplayInStep) {
  ASSERT_TRUE(std::filesystem::exists(Assets() / "veska.wav")) << Assets() << " lacks veska.wav";
  machine::MachineConfig config;
  config.dataDir = Assets();
  host::MachineSession session(config);
  machine::Machine& m = session.machine();
  host::RealtimeAudio audio(m, kRate, kRequest);
  host::FrameQueue frames(8);

  std::atomic<bool> done{false};
  std::atomic<int> drawn{0};
  m.SetFrameDoneHandler([&] {
    frames.Push(m);
    audio.CountUnderruns();
    if (drawn.fetch_add(1) + 1 >= 200) throw host::StopRun{};
    // Keep to the sound's pace, as the wall clock would: at most a few frames ahead.
    while (!done.load() && m.clock().Now() + 4 * 17045 < drawn.load() * machine::Ticks{17045}) {
      std::this_thread::yield();
    }
  });

  std::atomic<uint64_t> loudRequests{0};
  std::thread device([&] {
    std::vector<int16_t> buffer(kRequest * 2);
    while (!done.load()) {
      audio.Fill(buffer.data(), kRequest);
      if (!Silent(buffer)) ++loudRequests;
      if (drawn.load() == 100) {
        audio.SetPaused(true);
        audio.Fill(buffer.data(), kRequest);
        EXPECT_TRUE(Silent(buffer)) << "sound while paused";
        audio.SetPaused(false);
      }
    }
  });
  std::vector<machine::Ticks> shownTimes;
  std::thread display([&] {
    machine::FrameCapture shown;
    while (!done.load()) {
      const machine::Ticks heard = audio.HeardTime();
      if (frames.TakeDue(heard, shown)) {
        EXPECT_LE(shown.time, heard);
        shownTimes.push_back(shown.time);
      }
      std::this_thread::yield();
    }
  });

  const std::optional<int> code = session.Run([] { veska::PresentationMain(); });
  // Let the display catch up with what was drawn, then fade out.
  for (int i = 0; i < 2000 && frames.Size() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  audio.StartFadeOut();
  for (int i = 0; i < 2000 && !audio.FadedOut(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done = true;
  device.join();
  display.join();

  EXPECT_EQ(code, std::nullopt) << "the presentation ended early";
  EXPECT_TRUE(audio.FadedOut());
  EXPECT_EQ(audio.ExitInInterrupt(), std::nullopt);
  EXPECT_GT(m.DeliveredInterrupts(), 0u);
  EXPECT_GT(loudRequests.load(), 0u) << "the card never sounded";
  ASSERT_FALSE(shownTimes.empty());
  for (std::size_t i = 1; i < shownTimes.size(); ++i) EXPECT_LE(shownTimes[i - 1], shownTimes[i]);
}

// One thread: the exact behaviour of a request, pausing and the fade.
TEST(WindowAudio, PauseStopsTimeAndTheFadeEndsInSilence) {
  SoundWithoutCard sound;
  machine::Machine& m = sound.machine();
  host::RealtimeAudio& audio = sound.audio;
  std::vector<int16_t>& buffer = sound.buffer;

  // Without a card time still runs, exactly: 480 requests of 512 frames are 5.12 s.
  for (int i = 0; i < 480; ++i) audio.Fill(buffer.data(), kRequest);
  EXPECT_EQ(m.clock().Now(), machine::Ticks{480} * kRequest * machine::kTimerClockHz / kRate);
  EXPECT_TRUE(Silent(buffer));
  EXPECT_LT(audio.HeardTime(), m.clock().Now());

  audio.SetPaused(true);
  const machine::Ticks paused = m.clock().Now();
  for (int i = 0; i < 10; ++i) audio.Fill(buffer.data(), kRequest);
  EXPECT_EQ(m.clock().Now(), paused);
  audio.SetPaused(false);

  audio.StartFadeOut();
  for (int i = 0; i < 4 && !audio.FadedOut(); ++i) audio.Fill(buffer.data(), kRequest);
  EXPECT_TRUE(audio.FadedOut()) << "a 20 ms fade outlasted 40 ms";
  const machine::Ticks faded = m.clock().Now();
  audio.Fill(buffer.data(), kRequest);
  EXPECT_EQ(m.clock().Now(), faded) << "the machine ran on after the fade";
  EXPECT_EQ(audio.Underruns(), 0u);
}

// The heard time and the frames' stamps carry on at the sound's pace between requests, by one
// request at most, and stand still while paused.
TEST(WindowAudio, HeardTimeAndFrameStampsMoveOnBetweenRequests) {
  SoundWithoutCard sound;
  machine::Machine& m = sound.machine();
  host::RealtimeAudio& audio = sound.audio;
  std::vector<int16_t>& buffer = sound.buffer;
  const machine::Ticks span = kRequest * machine::kTimerClockHz / kRate;

  for (int i = 0; i < 10; ++i) audio.Fill(buffer.data(), kRequest);
  const machine::Ticks before = m.clock().Now();
  audio.Fill(buffer.data(), kRequest);
  // Without a card nothing waits in the queue: the request and the device's buffer are ahead.
  const machine::Ticks heard = m.clock().Now() - 2 * kRequest * machine::kTimerClockHz / kRate;
  const machine::Ticks heardNow = audio.HeardTime();
  const machine::Ticks stampNow = audio.FrameTime();
  EXPECT_GE(heardNow, heard);
  EXPECT_LE(heardNow, heard + span);
  EXPECT_GE(stampNow, before + span);
  EXPECT_LE(stampNow, before + 2 * span);

  // Long after the request has played (the next one is late) they stop one request on.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(audio.HeardTime(), heard + span);
  EXPECT_EQ(audio.FrameTime(), before + 2 * span);
  EXPECT_LT(audio.HeardTime(), m.clock().Now());

  audio.SetPaused(true);
  audio.Fill(buffer.data(), kRequest);
  EXPECT_EQ(audio.HeardTime(), heard + span);
  EXPECT_EQ(audio.FrameTime(), before + 2 * span);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  audio.Fill(buffer.data(), kRequest);
  EXPECT_EQ(audio.HeardTime(), heard + span) << "the heard time moved while paused";
  EXPECT_EQ(audio.FrameTime(), before + 2 * span) << "the stamps moved while paused";
}

// The program ends inside the timer interrupt (the window's and veska play's sound go this
// way): the request still returns, silent, the code is kept, and time stands still from then.
TEST(WindowAudio, AProgramExitInTheTimerInterruptKeepsItsCodeAndStopsTime) {
  SoundWithoutCard sound;
  platform::SetInterruptVector(8, [] { platform::Exit(42); });
  for (int i = 0; i < 100 && !sound.audio.ExitInInterrupt(); ++i) {
    sound.audio.Fill(sound.buffer.data(), kRequest);
  }
  EXPECT_EQ(sound.audio.ExitInInterrupt(), std::optional<int>(42));
  const machine::Ticks stopped = sound.machine().clock().Now();
  sound.audio.Fill(sound.buffer.data(), kRequest);
  EXPECT_EQ(sound.machine().clock().Now(), stopped);
  EXPECT_TRUE(Silent(sound.buffer));
}

}  // namespace
