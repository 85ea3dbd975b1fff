// The whole system in the real-time arrangement: the presentation's main flow on one thread,
// the machine advanced (card output, timer interrupt, player) on another, as the audio
// callback does it. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "host/headless_runner.h"
#include "machine/audio_sink.h"
#include "presentation/presentation.h"

namespace {

class CountingSink : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate) override {
    for (std::size_t i = 0; i < frameCount * 2; ++i) nonZero += frames[i] != 0;
    total += frameCount;
  }
  uint64_t total = 0;
  uint64_t nonZero = 0;
};

TEST(RealTime, PresentationRunsAgainstAnAudioThread) {
  const std::filesystem::path assets = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
  ASSERT_TRUE(std::filesystem::exists(assets / "veska.wav")) << assets << " lacks veska.wav";
  machine::MachineConfig config;
  config.dataDir = assets;
  host::MachineSession session(config);
  machine::Machine& m = session.machine();
  CountingSink sink;
  m.SetAudioSink(&sink);

  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  m.SetFrameDoneHandler([&] {
    const int drawn = frames.fetch_add(1) + 1;
    if (drawn >= 300) throw host::StopRun{};
    // The picture waits for the sound to reach its frame, as pacing against the wall clock
    // would make it: on a loaded machine the main flow must not run through every frame before
    // the audio thread gets to run at all.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m.clock().Now() < static_cast<machine::Ticks>(drawn) * 17045 &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
  });

  std::thread audio([&] {
    // From power-on, so that loading and the sample upload meet a running card. Both sides
    // keep to the frame rate as they would against the wall clock: the sound stays at most a
    // couple of frames ahead of the picture.
    while (!done.load(std::memory_order_acquire)) {
      const machine::Ticks allowed = (static_cast<machine::Ticks>(frames.load()) + 2) * 17045;
      if (m.clock().Now() < allowed) {
        m.Advance(6926);  // 256 frames at 44.1 kHz
      } else {
        std::this_thread::yield();
      }
    }
  });
  const std::optional<int> code = session.Run([] { veska::PresentationMain(); });
  done.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(code, std::nullopt) << "the presentation ended early";
  EXPECT_EQ(frames.load(), 300);
  EXPECT_GT(m.DeliveredInterrupts(), 0u);
  EXPECT_GT(sink.total, 0u);
}

}  // namespace
