// The cost of the system's port accesses, the way the sound driver makes them: every 1 ms
// interrupt selects each of 32 voices and reads its ramp control (96 accesses), which for a
// 32-channel song is most of what the machine does besides mixing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "machine/audio_sink.h"
#include "machine/interrupt_vectors.h"
#include "machine/machine.h"
#include "platform/binding.h"
#include "platform/port_io.h"

namespace {

constexpr uint16_t kVoiceSelect = 0x342;
constexpr uint16_t kRegisterSelect = 0x343;
constexpr uint16_t kDataHigh = 0x345;

class NullSink : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t, machine::FrameRate) override {
    benchmark::DoNotOptimize(frames);
  }
};

void ScanVoices() {
  for (uint8_t voice = 0; voice < 32; ++voice) {
    platform::OutPort8(kVoiceSelect, voice);
    platform::OutPort8(kRegisterSelect, 0x8D);
    benchmark::DoNotOptimize(platform::InPort8(kDataHigh));
  }
}

void Write8(uint8_t reg, uint8_t value) {
  platform::OutPort8(kRegisterSelect, reg);
  platform::OutPort8(kDataHigh, value);
}

// The accesses alone: the clock stands still, so the card has nothing to catch up.
void BM_ScanVoices(benchmark::State& state) {
  machine::MachineConfig config;
  config.oneThread = state.range(0) == 0;
  machine::Machine m(config);
  platform::BindMachine(&m);
  for (auto _ : state) ScanVoices();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 96);
  platform::BindMachine(nullptr);
}
BENCHMARK(BM_ScanVoices)->ArgName("locked")->Arg(0)->Arg(1);

// One second of 1000 Hz interrupts that scan the voices of a running card (14 active voices,
// all stopped: the mixing is nearly free) and acknowledge the controller.
void BM_ScanEveryInterrupt(benchmark::State& state) {
  machine::MachineConfig config;
  config.oneThread = true;
  machine::Machine m(config);
  platform::BindMachine(&m);
  NullSink sink;
  m.SetAudioSink(&sink);
  Write8(0x4C, 0x00);
  Write8(0x4C, 0x01);
  Write8(0x4C, 0x07);
  platform::OutPort8(0x240, 0x09);
  Write8(0x0E, 0xCD);
  m.vectors().Set(8, [] {
    ScanVoices();
    platform::OutPort8(0x20, 0x20);
  });
  platform::OutPort8(0x43, 0x36);
  platform::OutPort8(0x40, 1193 & 0xFF);
  platform::OutPort8(0x40, 1193 >> 8);
  for (auto _ : state) m.Advance(machine::kTimerClockHz);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
  m.SetAudioSink(nullptr);
  platform::BindMachine(nullptr);
}
BENCHMARK(BM_ScanEveryInterrupt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
