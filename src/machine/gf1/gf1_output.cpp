#include "machine/gf1/gf1_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace machine::gf1 {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kCouplingHz = 5.0;    // AC-coupled line output
constexpr double kLowPassHz = 8000.0;  // first order, as measured on the card's output
}  // namespace

OutputStage::OutputStage() {
  SetRate(44100.0);
}

void OutputStage::SetRate(double rateHz) {
  highPass_ = static_cast<float>(1.0 / (1.0 + 2.0 * kPi * kCouplingHz / rateHz));
  lowPass_ = static_cast<float>(1.0 - std::exp(-2.0 * kPi * kLowPassHz / rateHz));
}

void OutputStage::SetAnalog(bool on) {
  if (on && !analog_) {
    for (int c = 0; c < 2; ++c) lastIn_[c] = highOut_[c] = lowOut_[c] = 0;
  }
  analog_ = on;
}

namespace {

// Hard clip to 16 bits, rounding to nearest even.
inline int16_t ClipSample(float v, uint32_t& clips) {
  clips += static_cast<uint32_t>(v > 32767.5f) + static_cast<uint32_t>(v < -32768.5f);
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  // Adding and removing 1.5 * 2^23 rounds to an integer in the current (nearest) mode.
  constexpr float kRound = 12582912.0f;
  return static_cast<int16_t>(static_cast<int32_t>((v + kRound) - kRound));
}

#if defined(__SSE2__)
// ClipSample on four lanes, the same operations lane by lane, each result in the low half of
// its lane sign-extended (so that packing keeps the low 16 bits as the scalar cast does, even
// for a NaN). The constant goes first in max and min so that a NaN passes as std::max and
// std::min pass it. clips counts -1 per clipped lane.
inline __m128i ClipSamples(__m128 v, __m128i& clips) {
  clips = _mm_add_epi32(clips, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_set1_ps(32767.5f))));
  clips = _mm_add_epi32(clips, _mm_castps_si128(_mm_cmplt_ps(v, _mm_set1_ps(-32768.5f))));
  v = _mm_min_ps(_mm_set1_ps(32767.0f), _mm_max_ps(_mm_set1_ps(-32768.0f), v));
  const __m128 round = _mm_set1_ps(12582912.0f);
  const __m128i i = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(v, round), round));
  return _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
}

inline uint32_t ClipTotal(__m128i clips) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clips);
  return 0u - static_cast<uint32_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

}  // namespace

// Keeps a decaying filter from sinking into denormal numbers during long silences.
void OutputStage::Flush() {
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(highOut_[c]) < 1e-15f) highOut_[c] = 0;
    if (std::fabs(lowOut_[c]) < 1e-15f) lowOut_[c] = 0;
  }
}

#if defined(__SSE2__)

// Both channels side by side in the low two lanes of a vector (the upper two stay 0): each lane
// does exactly the scalar arithmetic, and each filter's feedback is one multiply and one add a
// frame, which is what bounds this loop.
void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  __m128i clips = _mm_setzero_si128();
  if (!analog_) {
    uint32_t i = 0;
    for (; i + 4 <= 2 * frames; i += 4) {
      const __m128i s = ClipSamples(_mm_loadu_ps(mix + i), clips);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(s, s));
    }
    uint32_t rest = 0;
    for (; i < 2 * frames; ++i) out[i] = ClipSample(mix[i], rest);
    clips_ += ClipTotal(clips) + rest;
    return;
  }
  const __m128 a = _mm_set1_ps(highPass_);
  const __m128 b = _mm_set1_ps(lowPass_);
  const __m128 keep = _mm_set1_ps(1.0f - lowPass_);
  // Two floats in and out of the low lanes (the upper lanes load as 0).
  auto pair = [](const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  auto store = [](float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  };
  __m128 last = pair(lastIn_);
  __m128 high = pair(highOut_);
  __m128 low = pair(lowOut_);
  auto filter = [&](const float* in) {
    const __m128 x = pair(in);
    high = _mm_add_ps(_mm_mul_ps(a, high), _mm_mul_ps(a, _mm_sub_ps(x, last)));
    last = x;
    low = _mm_add_ps(_mm_mul_ps(keep, low), _mm_mul_ps(b, high));
    return low;
  };
  uint32_t i = 0;
  // Two frames a step, clipped together (the second frame's pair moved to the upper lanes), so
  // that the clipping costs half as much beside the feedback.
  for (; i + 2 <= frames; i += 2) {
    const __m128 first = filter(mix + 2 * i);
    const __m128 second = filter(mix + 2 * i + 2);
    const __m128i s = ClipSamples(_mm_movelh_ps(first, second), clips);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(s, s));
  }
  if (i < frames) {
    const __m128i s = ClipSamples(filter(mix + 2 * i), clips);
    const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(s, s));
    std::memcpy(out + 2 * i, &both, sizeof both);
  }
  store(lastIn_, last);
  store(highOut_, high);
  store(lowOut_, low);
  clips_ += ClipTotal(clips);
  Flush();
}

#else

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  uint32_t clips = 0;
  if (!analog_) {
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = ClipSample(mix[i], clips);
    clips_ += clips;
    return;
  }
  // Written so that each filter's feedback is one multiply and one add per frame.
  const float a = highPass_;
  const float b = lowPass_;
  const float keep = 1.0f - b;
  float last[2] = {lastIn_[0], lastIn_[1]};
  float high[2] = {highOut_[0], highOut_[1]};
  float low[2] = {lowOut_[0], lowOut_[1]};
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = mix[2 * i + c];
      high[c] = a * high[c] + a * (x - last[c]);
      last[c] = x;
      low[c] = keep * low[c] + b * high[c];
      out[2 * i + c] = ClipSample(low[c], clips);
    }
  }
  for (int c = 0; c < 2; ++c) {
    lastIn_[c] = last[c];
    highOut_[c] = high[c];
    lowOut_[c] = low[c];
  }
  clips_ += clips;
  Flush();
}

#endif

void OutputStage::Silence(int16_t* out, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
  if (!analog_) return;
  const float keep = 1.0f - lowPass_;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      highOut_[c] = highPass_ * highOut_[c] - highPass_ * lastIn_[c];
      lastIn_[c] = 0;
      lowOut_[c] = keep * lowOut_[c] + lowPass_ * highOut_[c];
    }
  }
  Flush();
}

}  // namespace machine::gf1
