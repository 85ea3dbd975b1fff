#include "machine/gf1/gf1_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/gf1/avx512_target.h"
#include "machine/gf1/gf1_levels.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESKA_MIX_AVX2 1
#endif

namespace machine::gf1 {

namespace {

uint32_t CeilDiv(uint32_t a, uint32_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

uint32_t FramesToPositionEvent(const Voice& v) {
  const uint32_t step = PositionStep(v);
  const uint32_t p = v.position;
  if (!(v.control & kVoiceBackward)) {
    if (p >= v.end) return 1;
    if (step == 0) return kNoEvent;
    // The end lies below 2^29, so the crossing comes before the address could wrap.
    return CeilDiv(v.end - p, step);
  }
  if (p <= v.start) return 1;
  if (step == 0) return kNoEvent;
  // The start is not below 0, so an advance that would go below 0 is this one at the latest.
  return CeilDiv(p - v.start, step);
}

void PassBoundary(Voice& v, bool forward) {
  if (v.control & kVoiceIrqEnable) v.control |= kVoiceIrqPending;
  if (v.control & kVoiceLoop) {
    if (v.control & kVoiceBidi) {
      v.position = forward ? v.end - (v.position - v.end) : v.start + (v.start - v.position);
      v.control ^= kVoiceBackward;
    } else {
      v.position = forward ? v.position - (v.end - v.start) : v.position + (v.end - v.start);
    }
    v.position &= kPositionMask;
  } else if (!(v.rampControl & kRampRollover)) {
    v.control |= kVoiceStopped;
    v.position = forward ? v.end : v.start;
  }
}

void Mix16(const uint8_t* dram, uint32_t pos, uint32_t step, uint32_t frames,
           const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
           float gainRight, float* acc) {
  for (uint32_t j = 0; j < frames; ++j) {
    const uint32_t a = pos >> kFractionBits;
    const auto s = static_cast<float>(Interpolated(DramWord(dram, a), DramWord(dram, a + 1), pos));
    const float amp = amplitude[volume];
    acc[2 * j] += s * (amp * gainLeft);
    acc[2 * j + 1] += s * (amp * gainRight);
    pos += step;
    volume += volumeStep;
  }
}

#if defined(VESKA_MIX_AVX2)

namespace {

// The loops below take the interpolation's sums as 256 times their value (each sample byte
// stands in the high byte of a 16-bit half) and move that factor into the gains instead:
// 256 * x * (g / 256) is x * g to the bit, as long as g / 256 and an amplitude's share of it
// stay well clear of the denormal numbers. Gains that do not (tiny or not a number) take the
// plain loops.
inline bool GainsTakeTheFactor(float gainLeft, float gainRight) {
  auto fits = [](float g) { return g == 0 || std::fabs(g) >= 0x1p-90f; };
  return fits(gainLeft) && fits(gainRight);
}
constexpr float kFactor = 1.0f / 256;

// The loops hold a group's eight frames in their lanes in the order 0, 1, 4, 5 | 2, 3, 6, 7:
// then the unpacking of the interpolated values into left and right pairs leaves frames 0..3
// in one vector and 4..7 in the other, each in order, with no shuffle across the halves.
__attribute__((target("avx2"))) inline __m256i LaneFrames() {
  return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

// The two samples of a group's frames (positions holds their positions), each pair in a 32-bit
// lane as two signed 16-bit values times 256 (a sample byte in the high byte of each half).
// Each half's load starts at the lowest of its frames' addresses: frame 0's and 2's going
// forward, frame 5's and 7's going backward.
template <bool kBackward>
__attribute__((target("avx2"))) inline __m256i NearbyPairs(const int8_t* mem, uint32_t pos,
                                                           uint32_t step, __m256i positions) {
  const uint32_t low = kBackward ? pos + 5 * step : pos;
  const uint32_t firstHalf = low >> kFractionBits;
  const uint32_t secondHalf = (low + 2 * step) >> kFractionBits;
  // Each frame's byte offset from the lowest of its four: the whole parts less that lane's.
  const __m256i whole = _mm256_srli_epi32(positions, kFractionBits);
  const __m256i lowest = kBackward ? _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7)
                                   : _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  const __m256i offsets = _mm256_sub_epi32(whole, _mm256_permutevar8x32_epi32(whole, lowest));
  // Shuffle index 0x80 gives a 0 byte: the low byte of each half.
  const __m256i control = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int32_t>(0x01800080)),
      _mm256_add_epi32(_mm256_slli_epi32(offsets, 8), _mm256_slli_epi32(offsets, 24)));
  const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(mem + secondHalf),
                                            reinterpret_cast<const __m128i*>(mem + firstHalf));
  return _mm256_shuffle_epi8(bytes, control);
}

// The same pairs for steps too far apart for one load: two bytes from each frame's address
// (frames 0..7 in order, then put in the lanes' order).
__attribute__((target("avx2"))) inline __m256i FarPairs(const int8_t* mem, uint32_t pos,
                                                        uint32_t step) {
  const __m128i pairs = _mm_unpacklo_epi64(simd::SamplePairs8(mem, pos, step),
                                           simd::SamplePairs8(mem, pos + 4 * step, step));
  return _mm256_permute4x64_epi64(_mm256_slli_epi16(_mm256_cvtepi8_epi16(pairs), 8), 0xD8);
}

// The same pairs for eight positions anywhere: four bytes gathered from each frame's address,
// its two moved to the high bytes of the halves.
__attribute__((target("avx2"))) inline __m256i GatheredPairs(const int8_t* mem, __m256i positions) {
  const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem),
                                               _mm256_srli_epi32(positions, kFractionBits), 1);
  return _mm256_or_si256(
      _mm256_and_si256(_mm256_slli_epi32(words, 8), _mm256_set1_epi32(0x0000FF00)),
      _mm256_and_si256(_mm256_slli_epi32(words, 16),
                       _mm256_set1_epi32(static_cast<int32_t>(0xFF000000))));
}

// Eight frames' products: their sample pairs (as NearbyPairs gives them) interpolated at their
// positions' fractions, times their gains (frames 0..3 in gainsFirst, 4..7 in gainsSecond:
// left, right, ...; the factor 256 of the pairs taken out). Each lane of the interpolation
// holds its frame's s0 in its low half and s1 in its high half, the weights likewise, as in
// simd::Interpolate8.
struct EightProducts {
  __m256 first;   // frames 0..3, left and right
  __m256 second;  // frames 4..7
};
__attribute__((target("avx2"))) inline EightProducts Products(__m256i samples, __m256i positions,
                                                              __m256 gainsFirst,
                                                              __m256 gainsSecond) {
  const __m256i f = _mm256_and_si256(positions, _mm256_set1_epi32(511));
  const __m256i weights =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(512), f), _mm256_slli_epi32(f, 16));
  // 256 * (s0 * 512 + (s1 - s0) * f), exact as a float (a multiple of 256 below 2^24).
  const __m256 v = _mm256_cvtepi32_ps(_mm256_madd_epi16(samples, weights));
  // Frames 0..3 and 4..7, each sample twice (left, right).
  return {_mm256_mul_ps(_mm256_unpacklo_ps(v, v), gainsFirst),
          _mm256_mul_ps(_mm256_unpackhi_ps(v, v), gainsSecond)};
}

// acc[0..15] += the products.
__attribute__((target("avx2"))) inline void AddEight(EightProducts p, float* acc) {
  _mm256_storeu_ps(acc, _mm256_add_ps(_mm256_loadu_ps(acc), p.first));
  _mm256_storeu_ps(acc + 8, _mm256_add_ps(_mm256_loadu_ps(acc + 8), p.second));
}

// The same for the first `count` (1..7) frames only: the last frames of a run.
__attribute__((target("avx2"))) inline void AddFirst(EightProducts p, uint32_t count, float* acc) {
  // Values 0..2 * count - 1 of the sixteen are the run's.
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i values = _mm256_set1_epi32(static_cast<int32_t>(2 * count));
  const __m256i low8 = _mm256_cmpgt_epi32(values, lanes);
  const __m256i high8 = _mm256_cmpgt_epi32(values, _mm256_add_epi32(lanes, _mm256_set1_epi32(8)));
  _mm256_maskstore_ps(acc, low8, _mm256_add_ps(_mm256_maskload_ps(acc, low8), p.first));
  _mm256_maskstore_ps(acc + 8, high8, _mm256_add_ps(_mm256_maskload_ps(acc + 8, high8), p.second));
}

// The gains of eight frames at a time, left and right (the factor 256 taken out), at a steady
// volume (the pan gains times its amplitude, as the caller gives them) or under a ramp that
// moves the volume by volumeStep every frame: frame k's gains are then its amplitude times the
// pan gains, as MixRamping8 has them.
template <bool kRamping>
struct GroupGains;

template <>
struct GroupGains<false> {
  __attribute__((target("avx2"))) GroupGains(int32_t, int32_t, float left, float right)
      : gains(_mm256_mul_ps(_mm256_setr_ps(left, right, left, right, left, right, left, right),
                            _mm256_set1_ps(kFactor))) {}
  __attribute__((target("avx2"))) __m256 First() const { return gains; }
  __attribute__((target("avx2"))) __m256 Second() const { return gains; }
  void Next() {}

  __m256 gains;
};

template <>
struct GroupGains<true> {
  // kAmplitude's (256 + m) * 2^(e - 24) for volume e * 256 + m is the float of exponent
  // e - 16 and mantissa bits m / 256: the volume shifted into place gives both, so adding
  // volumeStep << 15 to its bits moves it on by one frame, exactly the table's values. Lanes
  // past a run's end may leave 0..4095: their products are dropped.
  __attribute__((target("avx2"))) static __m256i AmplitudeBits(int32_t volume, int32_t volumeStep,
                                                               __m256i frames) {
    const __m256i volumes = _mm256_add_epi32(
        _mm256_set1_epi32(volume), _mm256_mullo_epi32(_mm256_set1_epi32(volumeStep), frames));
    return _mm256_add_epi32(_mm256_slli_epi32(volumes, 15), _mm256_set1_epi32((127 - 16) << 23));
  }
  __attribute__((target("avx2")))
  GroupGains(int32_t volume, int32_t volumeStep, float left, float right)
      : pan(_mm256_mul_ps(_mm256_setr_ps(left, right, left, right, left, right, left, right),
                          _mm256_set1_ps(kFactor))),
        first(AmplitudeBits(volume, volumeStep, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3))),
        second(AmplitudeBits(volume, volumeStep, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7))),
        advance(
            _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(8 * volumeStep) << 15))) {}
  __attribute__((target("avx2"))) __m256 First() const {
    return _mm256_mul_ps(_mm256_castsi256_ps(first), pan);
  }
  __attribute__((target("avx2"))) __m256 Second() const {
    return _mm256_mul_ps(_mm256_castsi256_ps(second), pan);
  }
  __attribute__((target("avx2"))) void Next() {
    first = _mm256_add_epi32(first, advance);
    second = _mm256_add_epi32(second, advance);
  }

  __m256 pan;
  __m256i first;   // amplitude bits of frames 0, 0, 1, 1, .. 3, 3 (left and right)
  __m256i second;  // and 4, 4, .. 7, 7
  __m256i advance;
};

// The plain loops, where the gains do not let the factor move: MixConstant8 or MixRamping8.
template <bool kRamping>
void MixPlain(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
              const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
              float gainRight, float* acc) {
  if constexpr (kRamping) {
    MixRamping8(mem, pos, step, frames, amplitude, volume, volumeStep, gainLeft, gainRight, acc);
  } else {
    MixConstant8(mem, pos, step, frames, gainLeft, gainRight, acc);
  }
}

// Eight frames at a time; the accumulation multiplies and adds exactly as MixConstant8 and
// MixRamping8 do (no fused multiply-add: the target enables AVX2 alone). The last frames of a
// run (fewer than eight) go through the same arithmetic with the accumulator masked, so a run
// cut short by a loop end costs no scalar tail. Reads at most 64 bytes past the run's last
// frame (the card keeps a guard of that size beyond its memory).
template <bool kRamping>
__attribute__((target("avx2"))) void Mix8Avx2(const int8_t* mem, uint32_t pos, uint32_t step,
                                              uint32_t frames, const float* amplitude,
                                              int32_t volume, int32_t volumeStep, float gainLeft,
                                              float gainRight, float* acc) {
  // Steps going backward come as their two's complement.
  const bool backward = step > 0x80000000u;
  const uint32_t rest = frames % 8;
  if (!GainsTakeTheFactor(gainLeft, gainRight) || (rest != 0 && (backward || step > 8 * 512))) {
    // Backward or far steps: the masked tail would read before the run or too far past it;
    // the plain loop takes the last frames.
    const uint32_t whole = GainsTakeTheFactor(gainLeft, gainRight) ? frames - rest : 0;
    if (whole != 0) {
      Mix8Avx2<kRamping>(mem, pos, step, whole, amplitude, volume, volumeStep, gainLeft, gainRight,
                         acc);
    }
    MixPlain<kRamping>(mem, pos + whole * step, step, frames - whole, amplitude,
                       volume + static_cast<int32_t>(whole) * volumeStep, volumeStep, gainLeft,
                       gainRight, acc + 2 * whole);
    return;
  }
  GroupGains<kRamping> gains(volume, volumeStep, gainLeft, gainRight);
  __m256i positions = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int32_t>(pos)),
      _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)), LaneFrames()));
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
  // One loop for each way of fetching the pairs.
  auto run = [&](auto pairs) __attribute__((target("avx2"))) {
    uint32_t j = 0;
    for (; j + 8 <= frames; j += 8) {
      AddEight(Products(pairs(pos, positions), positions, gains.First(), gains.Second()),
               acc + 2 * j);
      gains.Next();
      pos += 8 * step;
      positions = _mm256_add_epi32(positions, advance);
    }
    if (j < frames) {
      AddFirst(Products(pairs(pos, positions), positions, gains.First(), gains.Second()),
               frames - j, acc + 2 * j);
    }
  };
  const uint32_t distance = backward ? 0u - step : step;
  if (distance > kNearbyStep) {
    run([&](uint32_t p, __m256i)
            __attribute__((target("avx2"))) { return FarPairs(mem, p, step); });
  } else if (backward) {
    run([&](uint32_t p, __m256i lanes)
            __attribute__((target("avx2"))) { return NearbyPairs<true>(mem, p, step, lanes); });
  } else {
    run([&](uint32_t p, __m256i lanes)
            __attribute__((target("avx2"))) { return NearbyPairs<false>(mem, p, step, lanes); });
  }
}

// As Mix8Avx2 over a forward loop, its wraps done lane by lane inside the run: a group of
// eight frames that the loop end cuts takes each frame's pair from its own (wrapped) address.
template <bool kRamping>
__attribute__((target("avx2"))) uint32_t MixLoop8(const int8_t* mem, uint32_t pos, uint32_t step,
                                                  uint32_t start, uint32_t end, uint32_t frames,
                                                  int32_t volume, int32_t volumeStep,
                                                  float gainLeft, float gainRight, float* acc) {
  const uint32_t length = end - start;
  if (!GainsTakeTheFactor(gainLeft, gainRight)) {
    // Stretch by stretch between the wraps.
    for (uint32_t done = 0; done < frames;) {
      const uint32_t k = std::min((end - pos + step - 1) / step, frames - done);
      MixPlain<kRamping>(mem, pos, step, k, kAmplitude.data(),
                         volume + static_cast<int32_t>(done) * volumeStep, volumeStep, gainLeft,
                         gainRight, acc + 2 * done);
      pos += k * step;
      if (pos >= end) pos -= length;
      done += k;
    }
    return pos;
  }
  GroupGains<kRamping> gains(volume, volumeStep, gainLeft, gainRight);
  const __m256i steps =
      _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)), LaneFrames());
  const __m256i lastInLoop = _mm256_set1_epi32(static_cast<int32_t>(end - 1));
  const __m256i loopLength = _mm256_set1_epi32(static_cast<int32_t>(length));
  uint32_t q = pos;  // the group's first frame, inside the loop
  auto products = [&]() __attribute__((target("avx2"))) {
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(q)), steps);
    if (q + 7 * step < end) {
      return Products(NearbyPairs<false>(mem, q, step, positions), positions, gains.First(),
                      gains.Second());
    }
    // Positions are below 2^29: the signed compare is the unsigned one.
    positions = _mm256_sub_epi32(
        positions, _mm256_and_si256(_mm256_cmpgt_epi32(positions, lastInLoop), loopLength));
    return Products(GatheredPairs(mem, positions), positions, gains.First(), gains.Second());
  };
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
  uint32_t j = 0;
  while (j + 8 <= frames) {
    // The groups that end before the loop's end, as Mix8Avx2 runs them; then the one it cuts.
    const uint32_t last = q + 7 * step;
    uint32_t clear = last < end ? (end - 1 - last) / (8 * step) + 1 : 0;
    clear = std::min(clear, (frames - j) / 8);
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(q)), steps);
    for (uint32_t g = 0; g < clear; ++g, j += 8) {
      AddEight(Products(NearbyPairs<false>(mem, q, step, positions), positions, gains.First(),
                        gains.Second()),
               acc + 2 * j);
      gains.Next();
      q += 8 * step;
      positions = _mm256_add_epi32(positions, advance);
    }
    // The last of them may have reached the end.
    if (q >= end) q -= length;
    if (j + 8 > frames) break;
    AddEight(products(), acc + 2 * j);
    gains.Next();
    q += 8 * step;
    if (q >= end) q -= length;
    j += 8;
  }
  if (j < frames) {
    AddFirst(products(), frames - j, acc + 2 * j);
    q += (frames - j) * step;
    if (q >= end) q -= length;
  }
  return q;
}

// The same loops sixteen frames at a time with AVX-512 (the byte permute of VBMI included).
// The target enables fused multiply-adds too: the file is built with contraction off, so the
// multiplies and adds stay the separate ones of the loops above.
VESKA_AVX512_WARNINGS_OFF

// Lane order 0, 1, 8, 9 | 2, 3, 10, 11 | 4, 5, 12, 13 | 6, 7, 14, 15: as LaneFrames, the
// unpacking into left and right pairs (within each 128-bit quarter) leaves frames 0..7 in one
// vector and 8..15 in the other, in order.
VESKA_AVX512 inline __m512i LaneFrames16() {
  return _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
}

// Steps up to this keep sixteen frames' two samples within one 64-byte load.
constexpr uint32_t kNearbyStep16 = (62 * 512 - 511) / 15;
static_assert(kNearbyStep <= kNearbyStep16);

// NearbyPairs for sixteen frames: one 64-byte load from the lowest frame's address (frame 0's
// forward, frame 15's backward), each lane's two bytes picked by the byte permute into the
// high bytes of its halves (the low bytes masked to 0).
template <bool kBackward>
VESKA_AVX512 inline __m512i NearbyPairs16(const int8_t* mem, uint32_t pos, uint32_t step,
                                          __m512i positions) {
  const uint32_t base = (kBackward ? pos + 15 * step : pos) & ~511u;
  // Each frame's byte offset from the load, in each byte of its lane; then s1's one higher.
  const __m512i offsets = _mm512_srli_epi32(
      _mm512_sub_epi32(positions, _mm512_set1_epi32(static_cast<int32_t>(base))), kFractionBits);
  const __m512i spread = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000);
  const __m512i index =
      _mm512_add_epi32(_mm512_shuffle_epi8(offsets, spread), _mm512_set1_epi32(0x01000000));
  const __m512i bytes = _mm512_loadu_si512(mem + (base >> kFractionBits));
  return _mm512_maskz_permutexvar_epi8(0xAAAAAAAAAAAAAAAAull, index, bytes);
}

// GatheredPairs for sixteen positions anywhere.
VESKA_AVX512 inline __m512i GatheredPairs16(const int8_t* mem, __m512i positions) {
  const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(positions, kFractionBits), mem, 1);
  // Bytes 0 and 1 of each lane to bytes 1 and 3, the others 0.
  const __m512i spread = _mm512_set4_epi32(0x0D800C80, 0x09800880, 0x05800480, 0x01800080);
  return _mm512_shuffle_epi8(words, spread);
}

// Products and AddEight, AddFirst for sixteen frames.
struct SixteenProducts {
  __m512 first;   // frames 0..7, left and right
  __m512 second;  // frames 8..15
};
VESKA_AVX512 inline SixteenProducts Products16(__m512i samples, __m512i positions,
                                               __m512 gainsFirst, __m512 gainsSecond) {
  const __m512i f = _mm512_and_si512(positions, _mm512_set1_epi32(511));
  const __m512i weights =
      _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(512), f), _mm512_slli_epi32(f, 16));
  const __m512 v = _mm512_cvtepi32_ps(_mm512_madd_epi16(samples, weights));
  return {_mm512_mul_ps(_mm512_unpacklo_ps(v, v), gainsFirst),
          _mm512_mul_ps(_mm512_unpackhi_ps(v, v), gainsSecond)};
}

VESKA_AVX512 inline void AddSixteen(SixteenProducts p, float* acc) {
  _mm512_storeu_ps(acc, _mm512_add_ps(_mm512_loadu_ps(acc), p.first));
  _mm512_storeu_ps(acc + 16, _mm512_add_ps(_mm512_loadu_ps(acc + 16), p.second));
}

// The first `count` (1..15) frames only.
VESKA_AVX512 inline void AddFirst16(SixteenProducts p, uint32_t count, float* acc) {
  const uint32_t values = 2 * count;
  const auto low = static_cast<__mmask16>(values >= 16 ? 0xFFFF : (1u << values) - 1);
  const auto high = static_cast<__mmask16>(values > 16 ? (1u << (values - 16)) - 1 : 0);
  _mm512_mask_storeu_ps(acc, low, _mm512_add_ps(_mm512_maskz_loadu_ps(low, acc), p.first));
  _mm512_mask_storeu_ps(acc + 16, high,
                        _mm512_add_ps(_mm512_maskz_loadu_ps(high, acc + 16), p.second));
}

template <bool kRamping>
struct GroupGains16;

template <>
struct GroupGains16<false> {
  VESKA_AVX512 GroupGains16(int32_t, int32_t, float left, float right)
      : gains(_mm512_mul_ps(_mm512_broadcast_f32x4(_mm_setr_ps(left, right, left, right)),
                            _mm512_set1_ps(kFactor))) {}
  VESKA_AVX512 __m512 First() const { return gains; }
  VESKA_AVX512 __m512 Second() const { return gains; }
  void Next() {}

  __m512 gains;
};

template <>
struct GroupGains16<true> {
  // As GroupGains<true>, sixteen frames at a time.
  VESKA_AVX512 static __m512i AmplitudeBits(int32_t volume, int32_t volumeStep, __m512i frames) {
    const __m512i volumes = _mm512_add_epi32(
        _mm512_set1_epi32(volume), _mm512_mullo_epi32(_mm512_set1_epi32(volumeStep), frames));
    return _mm512_add_epi32(_mm512_slli_epi32(volumes, 15), _mm512_set1_epi32((127 - 16) << 23));
  }
  VESKA_AVX512 GroupGains16(int32_t volume, int32_t volumeStep, float left, float right)
      : pan(GroupGains16<false>(0, 0, left, right).gains),
        first(AmplitudeBits(volume, volumeStep,
                            _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7))),
        second(AmplitudeBits(
            volume, volumeStep,
            _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15))),
        advance(
            _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(16 * volumeStep) << 15))) {
  }
  VESKA_AVX512 __m512 First() const { return _mm512_mul_ps(_mm512_castsi512_ps(first), pan); }
  VESKA_AVX512 __m512 Second() const { return _mm512_mul_ps(_mm512_castsi512_ps(second), pan); }
  VESKA_AVX512 void Next() {
    first = _mm512_add_epi32(first, advance);
    second = _mm512_add_epi32(second, advance);
  }

  __m512 pan;
  __m512i first;   // amplitude bits of frames 0, 0, 1, 1, .. 7, 7
  __m512i second;  // and 8, 8, .. 15, 15
  __m512i advance;
};

// Mix8Avx2 sixteen frames at a time. Far steps (beyond one load) and a backward run's last
// frames (the load of a masked group would start before the run) take the AVX2 loop. Reads at
// most 63 bytes past the run's last frame (the card's guard is larger).
template <bool kRamping>
VESKA_AVX512 void Mix16(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                        const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
                        float gainRight, float* acc) {
  const bool backward = step > 0x80000000u;
  const uint32_t distance = backward ? 0u - step : step;
  const uint32_t whole = backward ? frames - frames % 16 : frames;
  if (!GainsTakeTheFactor(gainLeft, gainRight) || distance > kNearbyStep16 || whole == 0) {
    Mix8Avx2<kRamping>(mem, pos, step, frames, amplitude, volume, volumeStep, gainLeft, gainRight,
                       acc);
    return;
  }
  GroupGains16<kRamping> gains(volume, volumeStep, gainLeft, gainRight);
  __m512i positions = _mm512_add_epi32(
      _mm512_set1_epi32(static_cast<int32_t>(pos)),
      _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int32_t>(step)), LaneFrames16()));
  const __m512i advance = _mm512_set1_epi32(static_cast<int32_t>(16 * step));
  auto run = [&](auto pairs) VESKA_AVX512 {
    uint32_t j = 0;
    for (; j + 16 <= whole; j += 16) {
      AddSixteen(Products16(pairs(positions), positions, gains.First(), gains.Second()),
                 acc + 2 * j);
      gains.Next();
      pos += 16 * step;
      positions = _mm512_add_epi32(positions, advance);
    }
    if (j < whole) {
      AddFirst16(Products16(pairs(positions), positions, gains.First(), gains.Second()), whole - j,
                 acc + 2 * j);
    }
  };
  if (backward) {
    run([&](__m512i lanes) VESKA_AVX512 { return NearbyPairs16<true>(mem, pos, step, lanes); });
    if (whole < frames) {
      Mix8Avx2<kRamping>(mem, pos, step, frames - whole, amplitude,
                         volume + static_cast<int32_t>(whole) * volumeStep, volumeStep, gainLeft,
                         gainRight, acc + 2 * whole);
    }
  } else {
    run([&](__m512i lanes) VESKA_AVX512 { return NearbyPairs16<false>(mem, pos, step, lanes); });
  }
}

// MixLoop8 sixteen frames at a time; loops of up to sixteen steps (a group could wrap twice)
// take MixLoop8.
template <bool kRamping>
VESKA_AVX512 uint32_t MixLoop16(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t start,
                                uint32_t end, uint32_t frames, int32_t volume, int32_t volumeStep,
                                float gainLeft, float gainRight, float* acc) {
  const uint32_t length = end - start;
  // A group of sixteen frames must wrap at most once.
  if (!GainsTakeTheFactor(gainLeft, gainRight) || length <= 16 * step) {
    return MixLoop8<kRamping>(mem, pos, step, start, end, frames, volume, volumeStep, gainLeft,
                              gainRight, acc);
  }
  GroupGains16<kRamping> gains(volume, volumeStep, gainLeft, gainRight);
  const __m512i steps =
      _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int32_t>(step)), LaneFrames16());
  const __m512i lastInLoop = _mm512_set1_epi32(static_cast<int32_t>(end - 1));
  const __m512i loopLength = _mm512_set1_epi32(static_cast<int32_t>(length));
  uint32_t q = pos;
  auto products = [&]() VESKA_AVX512 {
    __m512i positions = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(q)), steps);
    if (q + 15 * step < end) {
      return Products16(NearbyPairs16<false>(mem, q, step, positions), positions, gains.First(),
                        gains.Second());
    }
    positions = _mm512_mask_sub_epi32(positions, _mm512_cmpgt_epu32_mask(positions, lastInLoop),
                                      positions, loopLength);
    return Products16(GatheredPairs16(mem, positions), positions, gains.First(), gains.Second());
  };
  const __m512i advance = _mm512_set1_epi32(static_cast<int32_t>(16 * step));
  uint32_t j = 0;
  while (j + 16 <= frames) {
    const uint32_t last = q + 15 * step;
    uint32_t clear = last < end ? (end - 1 - last) / (16 * step) + 1 : 0;
    clear = std::min(clear, (frames - j) / 16);
    __m512i positions = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(q)), steps);
    for (uint32_t g = 0; g < clear; ++g, j += 16) {
      AddSixteen(Products16(NearbyPairs16<false>(mem, q, step, positions), positions, gains.First(),
                            gains.Second()),
                 acc + 2 * j);
      gains.Next();
      q += 16 * step;
      positions = _mm512_add_epi32(positions, advance);
    }
    if (q >= end) q -= length;
    if (j + 16 > frames) break;
    AddSixteen(products(), acc + 2 * j);
    gains.Next();
    q += 16 * step;
    if (q >= end) q -= length;
    j += 16;
  }
  if (j < frames) {
    AddFirst16(products(), frames - j, acc + 2 * j);
    q += (frames - j) * step;
    if (q >= end) q -= length;
  }
  return q;
}

VESKA_AVX512_WARNINGS_ON

}  // namespace

const WideMixLoops* Avx2MixLoops() {
  static constexpr WideMixLoops kLoops = {
      [](const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames, float gainLeft,
         float gainRight, float* acc) {
        Mix8Avx2<false>(mem, pos, step, frames, nullptr, 0, 0, gainLeft, gainRight, acc);
      },
      Mix8Avx2<true>,
      [](const int8_t* mem, uint32_t pos, uint32_t step, uint32_t start, uint32_t end,
         uint32_t frames, float gainLeft, float gainRight, float* acc) {
        return MixLoop8<false>(mem, pos, step, start, end, frames, 0, 0, gainLeft, gainRight, acc);
      },
      MixLoop8<true>};
  static const bool able = __builtin_cpu_supports("avx2");
  return able ? &kLoops : nullptr;
}

const WideMixLoops* Avx512MixLoops() {
  static constexpr WideMixLoops kLoops = {
      [](const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames, float gainLeft,
         float gainRight, float* acc) {
        Mix16<false>(mem, pos, step, frames, nullptr, 0, 0, gainLeft, gainRight, acc);
      },
      Mix16<true>,
      [](const int8_t* mem, uint32_t pos, uint32_t step, uint32_t start, uint32_t end,
         uint32_t frames, float gainLeft, float gainRight, float* acc) {
        return MixLoop16<false>(mem, pos, step, start, end, frames, 0, 0, gainLeft, gainRight, acc);
      },
      MixLoop16<true>};
  static const bool able = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return able ? &kLoops : nullptr;
}

#else

const WideMixLoops* Avx2MixLoops() {
  return nullptr;
}

const WideMixLoops* Avx512MixLoops() {
  return nullptr;
}

#endif

}  // namespace machine::gf1
