#include "machine/gf1/gf1_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESKA_OUTPUT_AVX2 1
#endif

namespace machine::gf1 {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Beyond these a value rounds to something past the 16-bit rails.
constexpr float kTop = 32767.5f;
constexpr float kBottom = -32768.5f;
// Adding and removing 1.5 * 2^23 rounds to an integer in the current (nearest) mode.
constexpr float kRound = 12582912.0f;
}  // namespace

OutputStage::OutputStage(bool useAvx2) {
#if defined(VESKA_OUTPUT_AVX2)
  static const bool able = __builtin_cpu_supports("avx2");
  avx2_ = useAvx2 && able;
#else
  (void)useAvx2;
#endif
  SetRate(44100.0);
}

void OutputStage::Pole::Set(double gainValue, double keepValue) {
  gain = static_cast<float>(gainValue);
  keep = static_cast<float>(keepValue);
  // The powers of the float the frame-by-frame recursion multiplies by, each rounded once.
  const double k = keep;
  const float squared = static_cast<float>(k * k);
  const float powers[4] = {keep, squared, static_cast<float>(k * k * k),
                           static_cast<float>(k * k * k * k)};
  for (int lane = 0; lane < 8; ++lane) {
    one[lane] = lane < 2 ? 0.0f : keep;
    two[lane] = lane < 4 ? 0.0f : squared;
    carry[lane] = powers[lane / 2];
  }
}

void OutputStage::SetRate(double rateHz) {
  if (pending_ != 0) EndGroupEarly();
  const double high = std::tan(kPi * kCouplingHz / rateHz);
  high_.Set(1.0 / (1.0 + high), (1.0 - high) / (1.0 + high));
  // A corner at or above half the rate cannot be placed: the low-pass then lets all through.
  const double corner = std::min(kLowPassHz, 0.4999 * rateHz);
  const double low = std::tan(kPi * corner / rateHz);
  low_.Set(low / (1.0 + low), (1.0 - low) / (1.0 + low));
}

void OutputStage::SetAnalog(bool on) {
  if (on && !analog_) {
    for (int c = 0; c < 2; ++c) dacOut_[c] = highOut_[c] = lowOut_[c] = 0;
    pending_ = 0;
  }
  analog_ = on;
}

namespace {

// The value clamped to the 16-bit range and rounded to an integer (nearest even).
inline float ToSixteenBits(float v) {
#if defined(__SSE2__)
  // As std::max and std::min, without the branches a compiler may make of them (which the
  // noise of a mix defeats).
  v = _mm_cvtss_f32(
      _mm_min_ss(_mm_set_ss(32767.0f), _mm_max_ss(_mm_set_ss(-32768.0f), _mm_set_ss(v))));
#else
  v = std::min(std::max(v, -32768.0f), 32767.0f);
#endif
  return (v + kRound) - kRound;
}

inline uint32_t Beyond(float v) {
  return static_cast<uint32_t>(v > kTop) | static_cast<uint32_t>(v < kBottom);
}

#if !defined(__SSE2__)
// Whether the value rounds (to nearest even) to something beyond 16 bits: as Beyond, but the
// top's half rounds up.
inline uint32_t RoundsBeyond(float v) {
  return static_cast<uint32_t>(v >= kTop) | static_cast<uint32_t>(v < kBottom);
}
#endif

#if defined(__SSE2__)
// ToSixteenBits on four lanes, the same operations lane by lane. The constant goes first in
// max and min so that a NaN passes as std::max and std::min pass it.
inline __m128 ToSixteenBits(__m128 v) {
  v = _mm_min_ps(_mm_set1_ps(32767.0f), _mm_max_ps(_mm_set1_ps(-32768.0f), v));
  const __m128 round = _mm_set1_ps(kRound);
  return _mm_sub_ps(_mm_add_ps(v, round), round);
}

// All ones in the lanes whose value lies beyond the rails.
inline __m128i Beyond(__m128 v) {
  return _mm_castps_si128(
      _mm_or_ps(_mm_cmpgt_ps(v, _mm_set1_ps(kTop)), _mm_cmplt_ps(v, _mm_set1_ps(kBottom))));
}

// Whole 16-bit values as floats to 16-bit integers in the low half of each lane,
// sign-extended (so that packing keeps the low 16 bits as the scalar cast does, even for a
// NaN).
inline __m128i ToIntegers(__m128 v) {
  const __m128i i = _mm_cvttps_epi32(v);
  return _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
}

inline __m128 Magnitude(__m128 v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

inline float LaneMax(__m128 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// All ones in the lanes whose integer lies beyond 16 bits.
inline __m128i BeyondIntegers(__m128i v) {
  return _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(32767)),
                      _mm_cmplt_epi32(v, _mm_set1_epi32(-32768)));
}

inline uint32_t LaneTotal(__m128i clips) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clips);
  return 0u - static_cast<uint32_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

// The analog output back into 16 bits as the vector code takes it there: rounded to nearest,
// the DAC's way, then held at the rails; beyond is 1 where it was held.
inline int16_t OutputValue(float v, uint32_t& beyond) {
#if defined(__SSE2__)
  const int32_t r = _mm_cvtss_si32(_mm_set_ss(v));
  beyond = static_cast<uint32_t>(r > 32767) | static_cast<uint32_t>(r < -32768);
  return static_cast<int16_t>(std::clamp(r, -32768, 32767));
#else
  beyond = RoundsBeyond(v);
  return static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(v)));
#endif
}

}  // namespace

// Keeps a decaying filter from sinking into denormal numbers during long silences.
void OutputStage::Flush() {
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(highOut_[c]) < 1e-15f) highOut_[c] = 0;
    if (std::fabs(lowOut_[c]) < 1e-15f) lowOut_[c] = 0;
  }
}

// y_i = x_i + keep * y_(i-1) over one group of one channel (y: every other float), y_(-1) =
// last. Each frame reads only itself and frames before it (frame 0 stands in for the frame
// before where there is none, its factor 0), as the vector lanes do.
void OutputStage::Pole::Scan(float x0, float x1, float x2, float x3, float last, float* y) const {
  const float one0 = x0 + one[0] * x0, one1 = x1 + one[2] * x0, one2 = x2 + one[4] * x1,
              one3 = x3 + one[6] * x2;
  const float two0 = one0 + two[0] * one0, two1 = one1 + two[2] * one1, two2 = one2 + two[4] * one0,
              two3 = one3 + two[6] * one1;
  y[0] = two0 + carry[0] * last;
  y[2] = two1 + carry[2] * last;
  y[4] = two2 + carry[4] * last;
  y[6] = two3 + carry[6] * last;
}

void OutputStage::Group(float* dac, float* high, float* low) const {
  for (int c = 0; c < 2; ++c) {
    const float* m = pendingMix_ + c;
    const float d0 = ToSixteenBits(m[0]), d1 = ToSixteenBits(m[2]), d2 = ToSixteenBits(m[4]),
                d3 = ToSixteenBits(m[6]);
    dac[c] = d0;
    dac[2 + c] = d1;
    dac[4 + c] = d2;
    dac[6 + c] = d3;
    const float g = high_.gain;
    float* h = high + c;
    high_.Scan(g * (d0 - dacOut_[c]), g * (d1 - d0), g * (d2 - d1), g * (d3 - d2), highOut_[c], h);
    const float k = low_.gain;
    low_.Scan(k * (h[0] + highOut_[c]), k * (h[2] + h[0]), k * (h[4] + h[2]), k * (h[6] + h[4]),
              lowOut_[c], low + c);
  }
}

void OutputStage::PartGroup(const float* mix, int16_t* out, uint32_t frames, bool heard) {
  const uint32_t first = 2 * pending_;
  const uint32_t end = first + 2 * frames;
  std::copy_n(mix, 2 * frames, pendingMix_ + first);
  // No frame depends on a later one: the frames still to come may hold anything meanwhile.
  std::fill(pendingMix_ + end, std::end(pendingMix_), 0.0f);
  float dac[8], high[8], low[8];
  Group(dac, high, low);
  uint32_t clips = 0;
  for (uint32_t k = first; k < end; ++k) {
    uint32_t beyond;
    out[k - first] = OutputValue(low[k], beyond);
    clips += Beyond(pendingMix_[k]) | beyond;
    inputPeak_ = std::max(inputPeak_, std::fabs(pendingMix_[k]));
  }
  if (heard) clips_ += clips;
  pending_ += frames;
  if (pending_ == 4) EndGroup(dac, high, low);
}

void OutputStage::EndGroup(const float* dac, const float* high, const float* low) {
  const uint32_t last = 2 * (pending_ - 1);
  for (int c = 0; c < 2; ++c) {
    dacOut_[c] = dac[last + c];
    highOut_[c] = high[last + c];
    lowOut_[c] = low[last + c];
  }
  pending_ = 0;
}

void OutputStage::EndGroupEarly() {
  float dac[8], high[8], low[8];
  Group(dac, high, low);
  EndGroup(dac, high, low);
}

void OutputStage::Analog(const float* mix, int16_t* out, uint32_t frames, bool heard) {
  uint32_t done = 0;
  if (pending_ != 0) {
    done = std::min(frames, 4 - pending_);
    PartGroup(mix, out, done, heard);
    if (pending_ != 0) return;
  }
  const uint32_t whole = (frames - done) & ~3u;
#if defined(VESKA_OUTPUT_AVX2)
  if (avx2_) {
    GroupsAvx2(mix + 2 * done, out + 2 * done, whole, heard);
  } else {
    GroupsSse2(mix + 2 * done, out + 2 * done, whole, heard);
  }
#elif defined(__SSE2__)
  GroupsSse2(mix + 2 * done, out + 2 * done, whole, heard);
#else
  for (uint32_t i = done; i < done + whole; i += 4) PartGroup(mix + 2 * i, out + 2 * i, 4, heard);
#endif
  done += whole;
  // Only between groups: a group begun keeps the state it started from.
  if (done != 0) Flush();
  if (done < frames) PartGroup(mix + 2 * done, out + 2 * done, frames - done, heard);
}

#if defined(VESKA_OUTPUT_AVX2)

namespace {

#define VESKA_AVX2 __attribute__((target("avx2")))

// Both channels' floats in every frame's lanes (copied through a double: the arrays are
// aligned for floats only).
VESKA_AVX2 inline __m256 Spread(const float* pair) {
  double both;
  std::memcpy(&both, pair, sizeof both);
  return _mm256_castpd_ps(_mm256_set1_pd(both));
}

// One pole's factors in the lanes.
struct PoleLanes {
  __m256 one, two, carry;
};

VESKA_AVX2 inline PoleLanes Lanes(const float* one, const float* two, const float* carry) {
  return PoleLanes{_mm256_loadu_ps(one), _mm256_loadu_ps(two), _mm256_loadu_ps(carry)};
}

// Pole::Scan for a group in one vector, in two halves: what the group's own inputs give (the
// most of the work, not waiting on the group before), then the carry from the last output
// before the group (last, in every frame's lanes; it becomes the group's last output).
VESKA_AVX2 inline __m256 OwnPart(const PoleLanes& p, __m256 x) {
  const __m256i frameBefore = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 4, 5);
  const __m256 byOne =
      _mm256_add_ps(x, _mm256_mul_ps(p.one, _mm256_permutevar8x32_ps(x, frameBefore)));
  return _mm256_add_ps(byOne, _mm256_mul_ps(p.two, _mm256_permute2f128_ps(byOne, byOne, 0x00)));
}

VESKA_AVX2 inline __m256 Carry(const PoleLanes& p, __m256 own, __m256& last) {
  const __m256 y = _mm256_add_ps(own, _mm256_mul_ps(p.carry, last));
  last = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(6, 7, 6, 7, 6, 7, 6, 7));
  return y;
}

// The analog path on whole groups, as a pipeline of three stages a group apart, so that the
// processor works on the next groups' own parts while the feedback of this one completes
// (in program order the later stages of a group would otherwise hold up the earlier ones of
// the next): the DAC and the coupling's own part; the coupling's carry and the low-pass's
// own part; the low-pass's carry and the way back into 16 bits.
struct Avx2Groups {
  PoleLanes high, low;
  __m256 highGain, lowGain;
  __m256 dac, highLast, lowLast;  // the state before the group each stage takes next
  // The mix's and the output's extremes so far: most groups clip nothing, and these tell.
  __m256 mixMost = _mm256_setzero_ps();
  __m256 mixLeast = _mm256_setzero_ps();
  __m256 outMost = _mm256_setzero_ps();
  __m256 outLeast = _mm256_setzero_ps();
  __m256i clips = _mm256_setzero_si256();  // -1 per clipped value, where counted

  struct Coupled {
    __m256 mix, own;
  };
  struct Filtered {
    __m256 mix, own;
  };

  VESKA_AVX2 Coupled Dac(const float* mix) {
    const __m256 m = _mm256_loadu_ps(mix);
    // As ToSixteenBits; rounding to nearest gives what adding and removing kRound gives.
    const __m256 d = _mm256_round_ps(
        _mm256_min_ps(_mm256_set1_ps(32767.0f), _mm256_max_ps(_mm256_set1_ps(-32768.0f), m)),
        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // Each frame's predecessor: [last DAC frame, d0, d1, d2].
    const __m256 before = _mm256_castsi256_ps(_mm256_alignr_epi8(
        _mm256_castps_si256(d), _mm256_castps_si256(_mm256_permute2f128_ps(dac, d, 0x21)), 8));
    dac = d;
    return Coupled{m, OwnPart(high, _mm256_mul_ps(highGain, _mm256_sub_ps(d, before)))};
  }

  VESKA_AVX2 Filtered Couple(const Coupled& c) {
    const __m256i frameBefore = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 4, 5);
    const __m256 highBefore = highLast;
    const __m256 h = Carry(high, c.own, highLast);
    const __m256 hBefore =
        _mm256_blend_ps(_mm256_permutevar8x32_ps(h, frameBefore), highBefore, 0x03);
    return Filtered{c.mix, OwnPart(low, _mm256_mul_ps(lowGain, _mm256_add_ps(h, hBefore)))};
  }

  // Back into 16 bits, rounded to nearest as the DAC rounds; the pack saturates. Counting, a
  // value counts once, whether the DAC or this held it.
  template <bool kCounting>
  VESKA_AVX2 void Out(const Filtered& f, int16_t* out) {
    const __m256 m = f.mix;
    mixMost = _mm256_max_ps(mixMost, m);
    mixLeast = _mm256_min_ps(mixLeast, m);
    const __m256 l = Carry(low, f.own, lowLast);
    const __m256i s = _mm256_cvtps_epi32(l);
    if constexpr (kCounting) {
      const __m256i beyond = _mm256_or_si256(
          _mm256_castps_si256(_mm256_or_ps(_mm256_cmp_ps(m, _mm256_set1_ps(kTop), _CMP_GT_OQ),
                                           _mm256_cmp_ps(m, _mm256_set1_ps(kBottom), _CMP_LT_OQ))),
          _mm256_or_si256(_mm256_cmpgt_epi32(s, _mm256_set1_epi32(32767)),
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(-32768), s)));
      clips = _mm256_add_epi32(clips, beyond);
    } else {
      outMost = _mm256_max_ps(outMost, l);
      outLeast = _mm256_min_ps(outLeast, l);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
  }

  // Whether a value may have been held at a rail: the DAC's beyond the rails, the output's
  // where it rounds beyond 16 bits.
  VESKA_AVX2 bool MayHaveClipped() const {
    const __m256 top = _mm256_set1_ps(kTop);
    const __m256 bottom = _mm256_set1_ps(kBottom);
    const __m256 any = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(mixMost, top, _CMP_GT_OQ),
                                                 _mm256_cmp_ps(mixLeast, bottom, _CMP_LT_OQ)),
                                    _mm256_or_ps(_mm256_cmp_ps(outMost, top, _CMP_GE_OQ),
                                                 _mm256_cmp_ps(outLeast, bottom, _CMP_LT_OQ)));
    return _mm256_movemask_ps(any) != 0;
  }

  // Group n's stages: Dac in step n - 2, Couple in n - 1, Out in n.
  template <bool kCounting>
  VESKA_AVX2 void Run(const float* mix, int16_t* out, uint32_t groups) {
    Coupled coupled = Dac(mix);
    Filtered filtered = Couple(coupled);
    if (groups > 1) coupled = Dac(mix + 8);
    uint32_t n = 0;
    for (; n + 2 < groups; ++n) {
      const Coupled next = Dac(mix + 8 * (n + 2));
      const Filtered nextFiltered = Couple(coupled);
      Out<kCounting>(filtered, out + 8 * n);
      coupled = next;
      filtered = nextFiltered;
    }
    if (n + 1 < groups) {
      const Filtered nextFiltered = Couple(coupled);
      Out<kCounting>(filtered, out + 8 * n);
      filtered = nextFiltered;
      ++n;
    }
    Out<kCounting>(filtered, out + 8 * n);
  }
};

}  // namespace

// A group of four frames in one vector (the frame's left and right side by side). The DAC,
// the coupling's input steps and the conversion back into 16 bits (with the clip count) are
// the same operations as the frame-by-frame code; each filter's feedback is the scan of
// Pole::Scan, lane by lane, so the feedback from group to group is one multiply and one add.
VESKA_AVX2 void OutputStage::GroupsAvx2(const float* mix, int16_t* out, uint32_t frames,
                                        bool heard) {
  const uint32_t groups = frames / 4;
  if (groups == 0) return;
  const Avx2Groups start{Lanes(high_.one, high_.two, high_.carry),
                         Lanes(low_.one, low_.two, low_.carry), _mm256_set1_ps(high_.gain),
                         _mm256_set1_ps(low_.gain),
                         // The state before the first group (the DAC's in the top frame at least).
                         Spread(dacOut_), Spread(highOut_), Spread(lowOut_)};
  Avx2Groups g = start;
  g.Run<false>(mix, out, groups);
  if (heard && g.MayHaveClipped()) {
    // Rarely: once more, the same values, counting them one by one.
    Avx2Groups counted = start;
    counted.Run<true>(mix, out, groups);
    clips_ += LaneTotal(_mm_add_epi32(_mm256_castsi256_si128(counted.clips),
                                      _mm256_extracti128_si256(counted.clips, 1)));
  }
  _mm_storeh_pi(reinterpret_cast<__m64*>(dacOut_), _mm256_extractf128_ps(g.dac, 1));
  _mm_storel_pi(reinterpret_cast<__m64*>(highOut_), _mm256_castps256_ps128(g.highLast));
  _mm_storel_pi(reinterpret_cast<__m64*>(lowOut_), _mm256_castps256_ps128(g.lowLast));
  // The largest magnitude: the larger of the largest value and the negated least (both start
  // at 0).
  const __m256 peak = _mm256_max_ps(g.mixMost, _mm256_sub_ps(_mm256_setzero_ps(), g.mixLeast));
  inputPeak_ =
      std::max(inputPeak_,
               LaneMax(_mm_max_ps(_mm256_castps256_ps128(peak), _mm256_extractf128_ps(peak, 1))));
}

#undef VESKA_AVX2

#endif

#if defined(__SSE2__)

// A group in two vectors (frames 0 and 1, then 2 and 3, left and right side by side), each
// lane's operations those of the AVX2 code.
void OutputStage::GroupsSse2(const float* mix, int16_t* out, uint32_t frames, bool heard) {
  struct Lanes {
    __m128 one[2], two[2], carry[2];
  };
  auto lanes = [&](const Pole& p) {
    return Lanes{{_mm_loadu_ps(p.one), _mm_loadu_ps(p.one + 4)},
                 {_mm_loadu_ps(p.two), _mm_loadu_ps(p.two + 4)},
                 {_mm_loadu_ps(p.carry), _mm_loadu_ps(p.carry + 4)}};
  };
  const Lanes high = lanes(high_);
  const Lanes low = lanes(low_);
  const __m128 highGain = _mm_set1_ps(high_.gain);
  const __m128 lowGain = _mm_set1_ps(low_.gain);
  auto spread = [](const float* p) {
    const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(v, v);
  };
  __m128 dac = spread(dacOut_);
  __m128 highLast = spread(highOut_);
  __m128 lowLast = spread(lowOut_);
  // The frames before each frame of the group: [before the group, x0] and [x1, x2]; frame 0
  // of x alone stands in for its own.
  auto shifted = [](__m128 before, __m128 x0, __m128 x1, __m128* y) {
    y[0] = _mm_movelh_ps(before, x0);
    y[1] = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(1, 0, 3, 2));
  };
  auto scan = [&](const Lanes& p, const __m128* x, __m128* y, __m128& last) {
    __m128 before[2];
    shifted(x[0], x[0], x[1], before);
    const __m128 one0 = _mm_add_ps(x[0], _mm_mul_ps(p.one[0], before[0]));
    const __m128 one1 = _mm_add_ps(x[1], _mm_mul_ps(p.one[1], before[1]));
    const __m128 two0 = _mm_add_ps(one0, _mm_mul_ps(p.two[0], one0));
    const __m128 two1 = _mm_add_ps(one1, _mm_mul_ps(p.two[1], one0));
    y[0] = _mm_add_ps(two0, _mm_mul_ps(p.carry[0], last));
    y[1] = _mm_add_ps(two1, _mm_mul_ps(p.carry[1], last));
    last = _mm_movehl_ps(y[1], y[1]);
  };
  __m128i clips = _mm_setzero_si128();  // -1 per clipped value
  __m128 peak = _mm_setzero_ps();
  for (uint32_t i = 0; i + 4 <= frames; i += 4) {
    const __m128 m[2] = {_mm_loadu_ps(mix + 2 * i), _mm_loadu_ps(mix + 2 * i + 4)};
    peak = _mm_max_ps(peak, _mm_max_ps(Magnitude(m[0]), Magnitude(m[1])));
    const __m128 d[2] = {ToSixteenBits(m[0]), ToSixteenBits(m[1])};
    __m128 before[2];
    shifted(dac, d[0], d[1], before);
    dac = _mm_movehl_ps(d[1], d[1]);
    const __m128 steps[2] = {_mm_mul_ps(highGain, _mm_sub_ps(d[0], before[0])),
                             _mm_mul_ps(highGain, _mm_sub_ps(d[1], before[1]))};
    __m128 h[2];
    const __m128 highBefore = highLast;
    scan(high, steps, h, highLast);
    shifted(highBefore, h[0], h[1], before);
    const __m128 sums[2] = {_mm_mul_ps(lowGain, _mm_add_ps(h[0], before[0])),
                            _mm_mul_ps(lowGain, _mm_add_ps(h[1], before[1]))};
    __m128 l[2];
    scan(low, sums, l, lowLast);
    // Back into 16 bits, rounded to nearest as the DAC rounds; the pack saturates. A value
    // counts once, whether the DAC or this held it.
    const __m128i s0 = _mm_cvtps_epi32(l[0]);
    const __m128i s1 = _mm_cvtps_epi32(l[1]);
    clips = _mm_add_epi32(clips, _mm_or_si128(Beyond(m[0]), BeyondIntegers(s0)));
    clips = _mm_add_epi32(clips, _mm_or_si128(Beyond(m[1]), BeyondIntegers(s1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(s0, s1));
  }
  auto store = [](float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  };
  store(dacOut_, dac);
  store(highOut_, highLast);
  store(lowOut_, lowLast);
  if (heard) clips_ += LaneTotal(clips);
  inputPeak_ = std::max(inputPeak_, LaneMax(peak));
}

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  if (analog_) {
    Analog(mix, out, frames, true);
    return;
  }
  __m128i clips = _mm_setzero_si128();  // -1 per clipped value
  __m128 peak = _mm_setzero_ps();
  uint32_t i = 0;
  for (; i + 2 <= frames; i += 2) {
    const __m128 m = _mm_loadu_ps(mix + 2 * i);
    peak = _mm_max_ps(peak, Magnitude(m));
    clips = _mm_add_epi32(clips, Beyond(m));
    const __m128i s = ToIntegers(ToSixteenBits(m));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(s, s));
  }
  uint32_t rest = 0;
  float restPeak = 0;
  for (uint32_t k = 2 * i; k < 2 * frames; ++k) {
    rest += Beyond(mix[k]);
    restPeak = std::max(restPeak, std::fabs(mix[k]));
    out[k] = static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(mix[k])));
  }
  clips_ += LaneTotal(clips) + rest;
  inputPeak_ = std::max({inputPeak_, LaneMax(peak), restPeak});
}

#else

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  if (analog_) {
    Analog(mix, out, frames, true);
    return;
  }
  uint32_t clips = 0;
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    clips += Beyond(mix[i]);
    inputPeak_ = std::max(inputPeak_, std::fabs(mix[i]));
    out[i] = static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(mix[i])));
  }
  clips_ += clips;
}

#endif

void OutputStage::Silence(int16_t* out, uint32_t frames) {
  std::fill_n(out, 2 * frames, int16_t{0});
  if (!analog_) return;
  // The analog path runs on behind the mute as on a mix of zeros, unheard, in the same groups.
  constexpr uint32_t kChunk = 256;
  static const float zeros[2 * kChunk] = {};
  int16_t unheard[2 * kChunk];
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunk);
    Analog(zeros, unheard, n, false);
    frames -= n;
  }
}

}  // namespace machine::gf1
