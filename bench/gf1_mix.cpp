// Mixing speed of the GF1 model in voice-frames per second, against a plain loop that only
// interpolates and sums bytes (the practical ceiling for the same work).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"

namespace {

constexpr uint32_t kFramesPerRun = 4096;
constexpr uint32_t kSampleBytes = 1 << 16;

class NullSink : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate) override {
    benchmark::DoNotOptimize(frames);
    total += frameCount;
  }
  std::size_t total = 0;
};

std::vector<uint8_t> SampleData() {
  std::vector<uint8_t> data(kSampleBytes + 1);
  uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 24);
  }
  return data;
}

// 0.5 to 2.1 samples a frame, the range a module's notes mostly use.
uint16_t Frequency(int v) {
  return static_cast<uint16_t>(0x0200 + 0x0035 * v);
}

// A card with n active voices: half of them looped, a quarter one-shot (restarted when they
// end) and a quarter looped under a volume ramp that sweeps up and down every frame. Loops are
// about loopBytes long: a few thousand for sampled instruments, tens for chip sounds.
struct Scene {
  Scene(int activeVoices, uint32_t loopBytes) : gf1(clock, 1 << 20) {
    gf1.Attach(bus, 0x240);
    gf1.SetSink(&sink);
    Reg8(0x4C, 0);
    Reg8(0x4C, 1);
    Reg8(0x4C, 7);
    bus.Out8(0x240, 0x09);
    Reg8(0x0E, static_cast<uint8_t>(0xC0 | (activeVoices - 1)));
    const std::vector<uint8_t> data = SampleData();
    for (uint32_t a = 0; a < data.size(); ++a) {
      Reg16(0x43, static_cast<uint16_t>(a));
      Reg8(0x44, static_cast<uint8_t>(a >> 16));
      bus.Out8(0x347, data[a]);
    }
    voices = activeVoices;
    for (int v = 0; v < voices; ++v) {
      const uint8_t kind = static_cast<uint8_t>(v % 4);
      bus.Out8(0x342, static_cast<uint8_t>(v));
      Reg16(0x01, Frequency(v));
      Reg16(0x09, 0xE000);
      Reg8(0x0C, static_cast<uint8_t>(v % 16));
      Address(0x02, 0x100u * v);
      Address(0x04, kind == 2 ? kSampleBytes - 1 : 0x100u * v + loopBytes + 7 * v);
      Address(0x0A, 0x100u * v);
      if (kind == 3) {
        Reg8(0x06, 0x01);
        Reg8(0x07, 0x80);
        Reg8(0x08, 0xF0);
        Reg16(0x09, 0x8000);
        Reg8(0x0D, 0x18);  // looping both ways
      } else {
        Reg8(0x0D, 0x03);
      }
      Reg8(0x00, kind == 2 ? 0x00 : 0x08);
    }
  }

  void Reg8(uint8_t r, uint8_t v) {
    bus.Out8(0x343, r);
    bus.Out8(0x345, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    bus.Out8(0x343, r);
    bus.Out16(0x344, v);
  }
  void Address(uint8_t high, uint32_t a) {
    Reg16(high, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    Reg16(high + 1, static_cast<uint16_t>((a & 0x7F) << 9));
  }

  void Run() {
    const double period = 1193182.0 * gf1.ActiveVoices() / 617400.0;
    const auto t = clock.Now() + static_cast<machine::Ticks>(kFramesPerRun * period);
    gf1.RunUntil(t);
    clock.Set(t);
    // Restart the one-shots that reached their end.
    for (int v = 2; v < voices; v += 4) {
      if (gf1.PeekVoiceRegister(v, 0x80) & 1) {
        bus.Out8(0x342, static_cast<uint8_t>(v));
        Address(0x0A, 0x100u * v);
        Reg8(0x00, 0x00);
      }
    }
  }

  machine::Clock clock;
  machine::PortBus bus;
  machine::Gf1 gf1;
  NullSink sink;
  int voices = 0;
};

void BM_Gf1Mix(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  scene.gf1.SetAnalogStage(false);
  for (auto _ : state) scene.Run();
  state.SetItemsProcessed(static_cast<int64_t>(scene.sink.total) * state.range(0));
  state.counters["voice_frames_per_s"] = benchmark::Counter(
      static_cast<double>(scene.sink.total) * state.range(0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gf1Mix)->ArgNames({"voices", "loop"})->ArgsProduct({{14, 32}, {3000, 64}});

// The whole output path, analog stage included.
void BM_Gf1MixAnalog(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 3000);
  for (auto _ : state) scene.Run();
  state.counters["voice_frames_per_s"] = benchmark::Counter(
      static_cast<double>(scene.sink.total) * state.range(0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gf1MixAnalog)->ArgName("voices")->Arg(14)->Arg(32);

// The ceiling: per voice, interpolate two bytes and add them with two gains into a block, with
// no events, no state beyond a position and no output stage.
void BM_PlainInterpolateAndSum(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<uint8_t> bytes = SampleData();
  bytes.resize(2 * kSampleBytes);  // room for a block's run past the wrap point
  const auto* mem = reinterpret_cast<const int8_t*>(bytes.data());
  std::vector<uint32_t> pos(voices);
  std::vector<uint32_t> step(voices);
  std::vector<float> left(voices);
  std::vector<float> right(voices);
  for (int v = 0; v < voices; ++v) {
    pos[v] = (0x100u * v) << 9;
    step[v] = Frequency(v) >> 1;
    left[v] = 0.3f + 0.01f * v;
    right[v] = 0.6f - 0.01f * v;
  }
  constexpr uint32_t kBlock = 256;
  std::array<float, 2 * kBlock> acc{};
  constexpr uint32_t kWrap = (kSampleBytes - 1) << 9;
  int64_t frames = 0;
  for (auto _ : state) {
    for (uint32_t done = 0; done < kFramesPerRun; done += kBlock) {
      acc.fill(0.0f);
      for (int v = 0; v < voices; ++v) {
        uint32_t p = pos[v];
        const uint32_t d = step[v];
        const float gl = left[v];
        const float gr = right[v];
        for (uint32_t j = 0; j < kBlock; ++j) {
          const uint32_t a = p >> 9;
          const int32_t f = static_cast<int32_t>(p & 511);
          const int32_t s0 = mem[a];
          const int32_t s1 = mem[a + 1];
          const float s = static_cast<float>(s0 * 512 + (s1 - s0) * f);
          acc[2 * j] += s * gl;
          acc[2 * j + 1] += s * gr;
          p += d;
        }
        pos[v] = p % kWrap;
      }
      benchmark::DoNotOptimize(acc.data());
      benchmark::ClobberMemory();
    }
    frames += kFramesPerRun;
  }
  state.SetItemsProcessed(frames * voices);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames) * voices, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainInterpolateAndSum)->ArgName("voices")->Arg(14)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
