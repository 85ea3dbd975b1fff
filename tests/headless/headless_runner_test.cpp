// The deterministic headless runner: frame time charged exactly, identical results per run.
#include "host/headless_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "machine/console.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/frame.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "platform/video.h"

namespace {

using machine::Ticks;

// A small system of its own: a 1000 Hz timer handler that moves a counter, a main loop that
// draws from it and ends after 140 frames.
std::atomic<uint32_t> timerCount{0};

// Writing 0x20 to port 0x20 tells the interrupt controller that the interrupt is finished; without
// it no further timer interrupt would be delivered. The counter is atomic because the main loop
// reads it while this handler may run.
void TimerHandler() {
  timerCount.fetch_add(1, std::memory_order_relaxed);
  platform::OutPort8(0x20, 0x20);
}

void TestProgram() {
  // The counter is global and outlives a run, so it must start from zero for a second run to match
  // the first.
  timerCount = 0;
  platform::BiosSetVideoMode(0x13);
  // Interrupts stay off until both the handler and the whole divisor are set, so no tick arrives
  // halfway through.
  platform::DisableInterrupts();
  platform::SetInterruptVector(8, &TimerHandler);
  // 0x36 makes timer channel 0 expect the low byte and then the high byte, so the next two writes
  // must keep their order. The divisor 1193 is 0x04A9, sent as 0xA9 and 0x04, and gives about 1000
  // interrupts a second.
  platform::OutPort8(0x43, 0x36);
  platform::OutPort8(0x40, 1193 & 0xFF);
  platform::OutPort8(0x40, 1193 >> 8);
  platform::EnableInterrupts();
  uint8_t* frame = platform::FrameMemory();
  for (int n = 0; n < 140; ++n) {
    const uint32_t t = timerCount.load(std::memory_order_relaxed);
    // The stride of 97 saves work yet starts at 0, so the first byte of each frame is the low byte
    // of the timer count.
    for (int i = 0; i < 64000; i += 97) frame[i] = static_cast<uint8_t>(t + i);
    // After the index, three writes to 0x3C9 set one colour. The first component follows the
    // timer, so the palette depends on time as well.
    platform::OutPort8(0x3C8, static_cast<uint8_t>(n));
    platform::OutPort8(0x3C9, static_cast<uint8_t>(t));
    platform::OutPort8(0x3C9, 0);
    platform::OutPort8(0x3C9, 63);
    if (n == 69) platform::ConsoleWrite("\xED one second");
    platform::FrameDone();
  }
  platform::ConsoleLineEnd();
  platform::Exit(7);
}

// Keeps the time of each frame and one hash instead of its picture. The hash is FNV-style,
// exclusive-or then multiply, seeded with the frame index and run over both pixels and palette, so
// a change of colour alone also shows.
struct Trace : host::HeadlessObserver {
  void OnFrame(uint64_t index, const machine::FrameCapture& f) override {
    times.push_back(f.time);
    uint64_t h = 1469598103934665603ull ^ index;
    for (uint8_t b : f.frameMemory) h = (h ^ b) * 1099511628211ull;
    for (uint8_t b : f.palette) h = (h ^ b) * 1099511628211ull;
    hashes.push_back(h);
  }
  void OnConsole(std::string_view bytes) override { console.append(bytes); }
  std::vector<Ticks> times;
  std::vector<uint64_t> hashes;
  std::string console;
};

TEST(FrameTicker, ChargesExactlyOneSecondPerFpsFrames) {
  for (uint32_t fps : {70u, 60u, 7u, 1000u, 44100u}) {
    host::FrameTicker ticker(fps);
    Ticks total = 0;
    for (uint32_t second = 0; second < 3; ++second) {
      for (uint32_t i = 0; i < fps; ++i) total += ticker.Next();
      // Compared after every second, so an error that builds up from one second to the next is
      // caught.
      EXPECT_EQ(total, (second + 1) * Ticks{machine::kTimerClockHz}) << fps;
    }
  }
  // 70 times 17045 leaves 32 ticks over. Carried along, the remainder goes 32, 64, 96; on the
  // third frame it passes 70, and that frame gets one tick more.
  host::FrameTicker seventy(70);
  EXPECT_EQ(seventy.Next(), 17045u);  // 1193182 / 70 = 17045.46
  EXPECT_EQ(seventy.Next(), 17045u);
  EXPECT_EQ(seventy.Next(), 17046u);
}

TEST(HeadlessRunner, RunsTheProgramAndChargesEachFrame) {
  host::HeadlessOptions options;
  options.machine.gusPresent = false;
  options.entry = &TestProgram;
  Trace trace;
  const host::HeadlessResult r = host::RunHeadless(options, &trace);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.frames, 140u);
  ASSERT_EQ(trace.times.size(), 140u);
  EXPECT_EQ(trace.times[69], machine::kTimerClockHz);  // 70 frames = one second
  EXPECT_EQ(r.endTime, 2ull * machine::kTimerClockHz);
  // Two seconds are 2386364 ticks, and dividing by 1193 gives 2000 whole periods; the unfinished
  // last one is dropped.
  EXPECT_EQ(timerCount, 2ull * machine::kTimerClockHz / 1193);
  EXPECT_EQ(r.console, "\xED one second\r\n");
  EXPECT_EQ(trace.console, r.console);
}

TEST(HeadlessRunner, SameInputsGiveIdenticalResults) {
  auto run = [](uint32_t fps) {
    host::HeadlessOptions options;
    options.entry = &TestProgram;
    options.fps = fps;
    Trace trace;
    const host::HeadlessResult r = host::RunHeadless(options, &trace);
    return std::tuple(r.exitCode, r.endTime, r.console, trace.times, trace.hashes);
  };
  const auto first = run(70);
  EXPECT_EQ(first, run(70));
  // And the frames really depend on time: another rate gives other pictures.
  EXPECT_NE(std::get<4>(first), std::get<4>(run(35)));
}

TEST(HeadlessRunner, AnObserverWithoutPicturesSeesTheSameTimesAndOneWithSeesEachFrameAfresh) {
  struct FirstBytes : Trace {
    void OnFrame(uint64_t index, const machine::FrameCapture& f) override {
      Trace::OnFrame(index, f);
      firstBytes.push_back(f.frameMemory[0]);
    }
    std::vector<uint8_t> firstBytes;
  };
  // Refuses pictures, so only its times are compared; its hashes mean nothing here.
  struct TimesOnly : Trace {
    bool WantsPictures() const override { return false; }
  };
  host::HeadlessOptions options;
  options.machine.gusPresent = false;
  options.entry = &TestProgram;
  FirstBytes full;
  TimesOnly timesOnly;
  host::RunHeadless(options, &full);
  host::RunHeadless(options, &timesOnly);
  EXPECT_EQ(full.times, timesOnly.times);
  // The program writes the timer count to the first byte before every frame: one capture
  // reused from frame to frame must still show each frame's own.
  ASSERT_EQ(full.firstBytes.size(), 140u);
  // A frame lasts 17045 ticks or one more, about 14 timer periods, so the low byte of the count
  // must differ between neighbouring frames.
  for (std::size_t i = 1; i < full.firstBytes.size(); ++i) {
    EXPECT_NE(full.firstBytes[i], full.firstBytes[i - 1]) << i;
  }
}

TEST(HeadlessRunner, FrameLimitStopsTheRunAndTheSystemIsRepeatable) {
  // The system's own entry point on the bundled data, when it is there.
  const std::filesystem::path assets = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
  host::HeadlessOptions options;
  options.dataDir = assets;
  options.maxFrames = 12;
  Trace a;
  Trace b;
  const host::HeadlessResult ra = host::RunHeadless(options, &a);
  const host::HeadlessResult rb = host::RunHeadless(options, &b);
  EXPECT_LE(ra.frames, 12u);
  // An exit code means that the program ended by itself, perhaps before the limit. Without one the
  // limit stopped it, and then the count must be exactly 12.
  if (!ra.exitCode) {
    EXPECT_EQ(ra.frames, 12u);
  }
  EXPECT_EQ(ra.exitCode, rb.exitCode);
  EXPECT_EQ(ra.console, rb.console);
  EXPECT_EQ(a.hashes, b.hashes);
  EXPECT_EQ(a.times, b.times);
}

TEST(HeadlessRunner, SessionRestoresTheBindingAndReportsStop) {
  machine::MachineConfig config;
  config.gusPresent = false;
  {
    host::MachineSession outer(config);
    {
      // The inner session takes over the platform binding. When its scope closes the outer one
      // must be bound again, which the console write further down proves by landing in the outer
      // machine.
      host::MachineSession inner(config);
      // The three ways a run can end: a StopRun gives no exit code, a plain return gives 0, and a
      // runtime error gives its own number.
      EXPECT_EQ(inner.Run([] { throw host::StopRun{}; }), std::nullopt);
      EXPECT_EQ(inner.Run([] {}), 0);
      EXPECT_EQ(inner.Run([] { platform::RuntimeError(5, "x"); }), 5);
    }
    EXPECT_EQ(outer.Run([] { platform::ConsoleWrite("o"); }), 0);
    EXPECT_EQ(outer.machine().console().Bytes(), "o");
  }
}

}  // namespace
