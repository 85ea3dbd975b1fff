// Mixing speed of the GF1 model in voice-frames per second, against a plain loop that only
// interpolates and sums bytes for the same voices (the practical ceiling for the same work):
// the mixer's rate over the ceiling's is the figure to watch, short loops included. The
// ceiling in the widest form the mixer runs here: AVX2, or AVX-512 where the mixer has it.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/gf1/avx512_target.h"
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

// The ceiling: the same voices (steps, gains, sample memory, loops) as BM_Gf1Mix, each
// interpolated and summed eight frames at a time with AVX2 in the plainest fast way: the
// lanes hold frames 0, 1, 4, 5 | 2, 3, 6, 7, so that unpacking the values into left and right
// gives frames 0..3 and 4..7 in order; each half's bytes from one 16-byte load, picked out by
// a shuffle; the groups before a loop end in a run without checks, the group it cuts by a
// compare and a subtract in each lane and a gather; no events, no ramps, no state beyond the
// positions and no output stage. A one-shot voice of the scene loops over the rest of the
// memory here. (Steps up to about 2.4 samples a frame, as the scene's.) Of the plain loops
// tried, this one was the fastest: frames in lane order 0..7 (a shuffle across the halves per
// group) was about 12 % slower, checking each group for the loop end and mixing the voices in
// turns within each group of eight frames (the sums kept in registers) slower again.
struct PlainVoice {
  __m256i steps;   // 0, 1, 4, 5, 2, 3, 6, 7 times the step
  __m256i end;     // loop end, 9 fraction bits
  __m256i length;  // loop length
  __m256 gains;    // left, right, .., over 256 (the pairs below are 256 times the samples)
  uint32_t position;
  uint32_t step;
  uint32_t endPosition;
  uint32_t loopLength;
};

__attribute__((target("avx2"))) PlainVoice MakePlainVoice(uint32_t start, uint32_t end,
                                                          uint32_t step, float left, float right) {
  const float scale = 1.0f / 256;
  left *= scale;
  right *= scale;
  return {_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)),
                             _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)),
          _mm256_set1_epi32(static_cast<int32_t>(end)),
          _mm256_set1_epi32(static_cast<int32_t>(end - start)),
          _mm256_setr_ps(left, right, left, right, left, right, left, right),
          start,
          step,
          end,
          end - start};
}

// Lanes at or past the loop end go back by its length (the group spans less than a loop).
__attribute__((target("avx2"))) inline __m256i Wrap(__m256i q, __m256i end, __m256i length) {
  const __m256i past = _mm256_cmpgt_epi32(q, _mm256_sub_epi32(end, _mm256_set1_epi32(1)));
  return _mm256_sub_epi32(q, _mm256_and_si256(past, length));
}

// Adds `frames` (a multiple of eight) of the voice to acc.
__attribute__((target("avx2"))) void PlainMix(const int8_t* mem, PlainVoice& v, uint32_t frames,
                                              float* acc) {
  const __m256i fraction = _mm256_set1_epi32(511);
  // Each sample byte lands in the high byte of a 16-bit lane (the low byte from index 0x80,
  // which a shuffle makes 0): s0 and s1 times 256, signed.
  const __m256i highBytes = _mm256_set1_epi32(static_cast<int32_t>(0x01800080));
  const __m256i lowPair = _mm256_set1_epi32(0x0000FF00);
  const __m256i highPair = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000));
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * v.step));
  auto add = [&](__m256i samples, __m256i p, float* a) __attribute__((target("avx2"))) {
    const __m256i f = _mm256_and_si256(p, fraction);
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(512), f), _mm256_slli_epi32(f, 16));
    const __m256 s = _mm256_cvtepi32_ps(_mm256_madd_epi16(samples, weights));
    _mm256_storeu_ps(
        a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_mul_ps(_mm256_unpacklo_ps(s, s), v.gains)));
    _mm256_storeu_ps(a + 8, _mm256_add_ps(_mm256_loadu_ps(a + 8),
                                          _mm256_mul_ps(_mm256_unpackhi_ps(s, s), v.gains)));
  };
  uint32_t q = v.position;  // frame 0 of the group
  for (uint32_t j = 0; j < frames;) {
    // The groups whose last frame lies before the loop end.
    const uint32_t last = q + 7 * v.step;
    const uint32_t clear = std::min(
        last < v.endPosition ? (v.endPosition - 1 - last) / (8 * v.step) + 1 : 0, (frames - j) / 8);
    __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(q)), v.steps);
    for (uint32_t g = 0; g < clear; ++g, j += 8) {
      // Frames 0, 1, 4, 5 and 2, 3, 6, 7 each within 16 bytes from their first: one load each, and
      // a shuffle picks every frame's two bytes.
      const uint32_t first = q >> 9;
      const uint32_t third = (q + 2 * v.step) >> 9;
      // Each frame's byte offset from its four's first: the whole parts less lane 0's or 4's.
      const __m256i whole = _mm256_srli_epi32(p, 9);
      const __m256i offsets = _mm256_sub_epi32(
          whole, _mm256_permutevar8x32_epi32(whole, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4)));
      const __m256i control = _mm256_add_epi32(
          highBytes,
          _mm256_add_epi32(_mm256_slli_epi32(offsets, 8), _mm256_slli_epi32(offsets, 24)));
      const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(mem + third),
                                                reinterpret_cast<const __m128i*>(mem + first));
      add(_mm256_shuffle_epi8(bytes, control), p, acc + 2 * j);
      q += 8 * v.step;
      p = _mm256_add_epi32(p, advance);
    }
    if (j >= frames) break;
    // The loop end falls inside the group: each lane wraps on its own and fetches its bytes.
    p = Wrap(p, v.end, v.length);
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), _mm256_srli_epi32(p, 9), 1);
    add(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(words, 8), lowPair),
                        _mm256_and_si256(_mm256_slli_epi32(words, 16), highPair)),
        p, acc + 2 * j);
    q += 8 * v.step;
    if (q >= v.endPosition) q -= v.loopLength;
    j += 8;
  }
  v.position = q;
}

// The ceilings' run: the same voices over the same samples (with `guard` bytes beyond them for
// the widest load), mixed `mix`(mem, voice, frames, acc) in blocks.
template <typename Mix>
void RunPlainCeiling(benchmark::State& state, std::size_t guard, Mix mix) {
  const int voices = static_cast<int>(state.range(0));
  const auto loopBytes = static_cast<uint32_t>(state.range(1));
  std::vector<uint8_t> bytes = SampleData();
  bytes.resize(kSampleBytes + guard);
  const auto* mem = reinterpret_cast<const int8_t*>(bytes.data());
  std::vector<PlainVoice> plain;
  for (int v = 0; v < voices; ++v) {
    const uint32_t start = 0x100u * v;
    const uint32_t end = v % 4 == 2 ? kSampleBytes - 1 : start + loopBytes + 7 * v;
    plain.push_back(MakePlainVoice(start << 9, end << 9, static_cast<uint32_t>(Frequency(v) >> 1),
                                   0.3f + 0.01f * v, 0.6f - 0.01f * v));
  }
  constexpr uint32_t kBlock = 1024;
  std::array<float, 2 * kBlock> acc{};
  int64_t frames = 0;
  for (auto _ : state) {
    for (uint32_t done = 0; done < kFramesPerRun; done += kBlock) {
      acc.fill(0.0f);
      for (PlainVoice& v : plain) mix(mem, v, kBlock, acc.data());
      benchmark::DoNotOptimize(acc.data());
      benchmark::ClobberMemory();
    }
    frames += kFramesPerRun;
  }
  state.SetItemsProcessed(frames * voices);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames) * voices, benchmark::Counter::kIsRate);
}

void BM_PlainAvx2Ceiling(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  // A load reads sixteen bytes.
  RunPlainCeiling(state, 16, [](const int8_t* mem, PlainVoice& v, uint32_t frames, float* acc) {
    PlainMix(mem, v, frames, acc);
  });
}
BENCHMARK(BM_PlainAvx2Ceiling)->ArgNames({"voices", "loop"})->ArgsProduct({{14, 32}, {3000, 64}});

// The same ceiling sixteen frames at a time with AVX-512 (VBMI's byte permute picking each
// frame's two bytes from one 64-byte load), for processors where the mixer runs its AVX-512
// loops: the same voices, lane order 0, 1, 8, 9 | 2, 3, 10, 11 | .. 6, 7, 14, 15 (the unpacking
// into left and right then leaves frames 0..7 and 8..15 in order), the groups before a loop end
// without checks, the group it cuts by a masked subtract and a gather.
VESKA_AVX512_WARNINGS_OFF

VESKA_AVX512 void PlainMix16(const int8_t* mem, const PlainVoice& v, uint32_t& position,
                             uint32_t frames, float* acc) {
  const __m512i steps =
      _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int32_t>(v.step)),
                         _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
  const __m512 gains = _mm512_broadcast_f32x4(_mm256_castps256_ps128(v.gains));
  const __m512i advance = _mm512_set1_epi32(static_cast<int32_t>(16 * v.step));
  // Each frame's offset in every byte of its lane, s1's one higher; the low bytes masked to 0.
  const __m512i spread = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000);
  const __m512i nextByte = _mm512_set1_epi32(0x01000000);
  const __mmask64 highBytes = 0xAAAAAAAAAAAAAAAAull;
  auto add = [&](__m512i samples, __m512i p, float* a) VESKA_AVX512 {
    const __m512i f = _mm512_and_si512(p, _mm512_set1_epi32(511));
    const __m512i weights =
        _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(512), f), _mm512_slli_epi32(f, 16));
    const __m512 s = _mm512_cvtepi32_ps(_mm512_madd_epi16(samples, weights));
    _mm512_storeu_ps(
        a, _mm512_add_ps(_mm512_loadu_ps(a), _mm512_mul_ps(_mm512_unpacklo_ps(s, s), gains)));
    _mm512_storeu_ps(a + 16, _mm512_add_ps(_mm512_loadu_ps(a + 16),
                                           _mm512_mul_ps(_mm512_unpackhi_ps(s, s), gains)));
  };
  uint32_t q = position;
  for (uint32_t j = 0; j < frames;) {
    const uint32_t last = q + 15 * v.step;
    const uint32_t clear =
        std::min(last < v.endPosition ? (v.endPosition - 1 - last) / (16 * v.step) + 1 : 0,
                 (frames - j) / 16);
    __m512i p = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(q)), steps);
    for (uint32_t g = 0; g < clear; ++g, j += 16) {
      const uint32_t base = q & ~511u;
      const __m512i offsets =
          _mm512_srli_epi32(_mm512_sub_epi32(p, _mm512_set1_epi32(static_cast<int32_t>(base))), 9);
      const __m512i index = _mm512_add_epi32(_mm512_shuffle_epi8(offsets, spread), nextByte);
      const __m512i bytes = _mm512_loadu_si512(mem + (base >> 9));
      add(_mm512_maskz_permutexvar_epi8(highBytes, index, bytes), p, acc + 2 * j);
      q += 16 * v.step;
      p = _mm512_add_epi32(p, advance);
    }
    if (j >= frames) break;
    p = _mm512_mask_sub_epi32(
        p, _mm512_cmpgt_epu32_mask(p, _mm512_set1_epi32(static_cast<int32_t>(v.endPosition - 1))),
        p, _mm512_set1_epi32(static_cast<int32_t>(v.loopLength)));
    const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(p, 9), mem, 1);
    add(_mm512_shuffle_epi8(words,
                            _mm512_set4_epi32(0x0D800C80, 0x09800880, 0x05800480, 0x01800080)),
        p, acc + 2 * j);
    q += 16 * v.step;
    if (q >= v.endPosition) q -= v.loopLength;
    j += 16;
  }
  position = q;
}
VESKA_AVX512_WARNINGS_ON

void BM_PlainAvx512Ceiling(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512vbmi")) {
    state.SkipWithError("no AVX-512 with VBMI on this processor");
    return;
  }
  // A load reads 64 bytes.
  RunPlainCeiling(state, 64, [](const int8_t* mem, PlainVoice& v, uint32_t frames, float* acc) {
    PlainMix16(mem, v, v.position, frames, acc);
  });
}
BENCHMARK(BM_PlainAvx512Ceiling)->ArgNames({"voices", "loop"})->ArgsProduct({{14, 32}, {3000, 64}});

}  // namespace

BENCHMARK_MAIN();
