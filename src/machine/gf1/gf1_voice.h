// The voice engine: one voice's registers in the form the mixer uses them, its movement through
// card memory with the loop and one-shot boundaries, and the inner mixing loops.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/gf1/gf1_registers.h"

namespace machine::gf1 {

// One voice, compact: everything the mixer touches sits in one 28-byte record.
struct Voice {
  uint32_t position = 0;     // 20.9 fixed point
  uint32_t start = 0;        // loop start, 20.9 with a 4-bit fraction
  uint32_t end = 0;          // loop end, same form
  uint16_t frequency = 0;    // register 0x01 as written
  uint16_t volume = 0;       // 12-bit current volume
  uint16_t rampCounter = 0;  // frames since the last ramp step (intervals above 1 frame)
  uint8_t control = kVoiceStopped | kVoiceStop;
  uint8_t rampRate = 0;
  uint8_t rampStart = 0;
  uint8_t rampEnd = 0;
  uint8_t rampControl = kRampStopped | kRampStop;
  uint8_t pan = 7;
};

constexpr uint32_t kNoEvent = UINT32_MAX;

inline bool VoiceRunning(const Voice& v) {
  return (v.control & (kVoiceStopped | kVoiceStop)) == 0;
}

// Position step per frame in 1/512 sample: FC b15-1.
inline uint32_t PositionStep(const Voice& v) {
  return v.frequency >> 1;
}

// Frames until the position next needs a check: the advance that crosses a boundary or wraps
// the 20-bit address. The advances before it need none.
uint32_t FramesToPositionEvent(const Voice& v);

// The same, or kNoEvent when that advance comes after `limit` frames: a run that stays clear of
// its boundary (most runs) needs no division to know it.
inline uint32_t FramesToPositionEventWithin(const Voice& v, uint32_t limit) {
  const uint64_t reach = uint64_t{limit} * PositionStep(v);
  if (!(v.control & kVoiceBackward)) {
    if (v.position < v.end && reach < v.end - v.position) return kNoEvent;
  } else if (v.position > v.start && reach < v.position - v.start) {
    return kNoEvent;
  }
  return FramesToPositionEvent(v);
}

// What the chip does when an advance crossed the loop end (forward) or start (backward).
void PassBoundary(Voice& v, bool forward);

// Moves a running voice on by `frames`; when that is exactly framesToEvent, the last advance is
// checked against the boundaries.
inline void AdvancePosition(Voice& v, uint32_t frames, bool eventAtEnd) {
  const bool forward = !(v.control & kVoiceBackward);
  const uint32_t delta = frames * PositionStep(v);
  v.position = (forward ? v.position + delta : v.position - delta) & kPositionMask;
  if (!eventAtEnd) return;
  // The address is compared after it wrapped, so a backward voice whose step passes below 0
  // misses its start, as the chip does.
  if (forward ? v.position >= v.end : v.position <= v.start) PassBoundary(v, forward);
}

// Card memory address of a 16-bit voice's word address (its 256 KB bank kept).
inline uint32_t WordAddress(uint32_t a) {
  return (a & 0xC0000) | ((a & 0x1FFFF) << 1);
}

// The 16-bit sample at a word address.
inline int32_t DramWord(const uint8_t* dram, uint32_t wordAddress) {
  const uint32_t a = WordAddress(wordAddress);
  return static_cast<int16_t>(static_cast<uint16_t>(dram[a] | (dram[a + 1] << 8)));
}

// The sample between s0 and s1 at the fraction of position, in 1/512 units of a sample step.
inline int32_t Interpolated(int32_t s0, int32_t s1, uint32_t position) {
  const int32_t f = static_cast<int32_t>(position & 511);
  return s0 * 512 + (s1 - s0) * f;
}

// The same between the two 8-bit samples at the position's whole part.
inline int32_t Interpolated8(const int8_t* mem, uint32_t position) {
  const uint32_t a = position >> kFractionBits;
  return Interpolated(mem[a], mem[a + 1], position);
}

// The interpolated sample at the voice's position. Inline: it decides, for every stopped voice
// of every block, whether the voice adds anything.
inline int32_t SampleAt(const uint8_t* dram, const Voice& v) {
  if (v.control & kVoice16Bit) {
    const uint32_t a = v.position >> kFractionBits;
    return Interpolated(DramWord(dram, a), DramWord(dram, a + 1), v.position);
  }
  return Interpolated8(reinterpret_cast<const int8_t*>(dram), v.position);
}

#if defined(__SSE2__)
// The 8-bit loops four frames at a time. Each frame's arithmetic is the scalar loop's: the
// interpolation is integer and exact (s0 * (512 - f) + s1 * f is s0 * 512 + (s1 - s0) * f),
// and the float multiplies and adds are the same ones, lane by lane.
namespace simd {

// The two samples of frames pos, pos + step, .. pos + 3 * step, a pair in each of the low four
// 16-bit lanes.
inline __m128i SamplePairs8(const int8_t* mem, uint32_t pos, uint32_t step) {
  auto pair = [&](uint32_t k) {
    uint16_t bytes;
    std::memcpy(&bytes, mem + ((pos + k * step) >> kFractionBits), sizeof bytes);
    return bytes;
  };
  __m128i pairs = _mm_cvtsi32_si128(pair(0));
  pairs = _mm_insert_epi16(pairs, pair(1), 1);
  pairs = _mm_insert_epi16(pairs, pair(2), 2);
  return _mm_insert_epi16(pairs, pair(3), 3);
}

// Frames pos, pos + step, .. pos + 3 * step (positions holds the same in its lanes): their
// interpolated samples.
inline __m128 Interpolate8(const int8_t* mem, uint32_t pos, uint32_t step, __m128i positions) {
  const __m128i pairs = SamplePairs8(mem, pos, step);
  // Lane k: its s0 in the low half, its s1 in the high half, sign-extended.
  const __m128i samples = _mm_srai_epi16(_mm_unpacklo_epi8(pairs, pairs), 8);
  const __m128i f = _mm_and_si128(positions, _mm_set1_epi32(511));
  const __m128i weights =
      _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(512), f), _mm_slli_epi32(f, 16));
  return _mm_cvtepi32_ps(_mm_madd_epi16(samples, weights));
}

// The positions of four frames from pos in lanes, moved on four frames at a time.
struct FourPositions {
  FourPositions(uint32_t pos, uint32_t step)
      : lanes(_mm_add_epi32(
            _mm_set1_epi32(static_cast<int32_t>(pos)),
            _mm_setr_epi32(0, static_cast<int32_t>(step), static_cast<int32_t>(2 * step),
                           static_cast<int32_t>(3 * step)))),
        advance(_mm_set1_epi32(static_cast<int32_t>(4 * step))) {}
  void Next() { lanes = _mm_add_epi32(lanes, advance); }

  __m128i lanes;
  __m128i advance;
};

// acc[0..7] (four frames, left and right) += sample * gain, gains for the first two frames in
// gains01 and the last two in gains23 (left, right, left, right).
inline void Accumulate(float* acc, __m128 samples, __m128 gains01, __m128 gains23) {
  const __m128 s01 = _mm_unpacklo_ps(samples, samples);
  const __m128 s23 = _mm_unpackhi_ps(samples, samples);
  _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), _mm_mul_ps(s01, gains01)));
  _mm_storeu_ps(acc + 4, _mm_add_ps(_mm_loadu_ps(acc + 4), _mm_mul_ps(s23, gains23)));
}

}  // namespace simd
#endif

// Adds frames of an 8-bit voice at constant gains to acc (interleaved left, right).
inline void MixConstant8(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                         float gainLeft, float gainRight, float* acc) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 gains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
  simd::FourPositions positions(pos, step);
  for (; j + 4 <= frames; j += 4) {
    simd::Accumulate(acc + 2 * j, simd::Interpolate8(mem, pos, step, positions.lanes), gains,
                     gains);
    pos += 4 * step;
    positions.Next();
  }
#endif
  for (; j < frames; ++j) {
    const auto s = static_cast<float>(Interpolated8(mem, pos));
    acc[2 * j] += s * gainLeft;
    acc[2 * j + 1] += s * gainRight;
    pos += step;
  }
}

// Steps up to this (in 1/512 samples) keep frames k, k + 1, k + 4 and k + 5 of a group of the
// AVX2 loops within 15 bytes of frame k's: one 16-byte load then holds both samples of each.
constexpr uint32_t kNearbyStep = (14 * 512 - 1023) / 5;

// A forward loop from start to end that a run can mix in one piece, its wraps inside: pos
// inside it, a step within kNearbyStep but not 0 (the run counts its groups up to the end by
// dividing by it), and the loop longer than eight steps (so that a group of eight frames wraps
// at most once). Only with WideMixLoops.
inline bool MixesLoopInOneRun(uint32_t pos, uint32_t step, uint32_t start, uint32_t end) {
  return step != 0 && step <= kNearbyStep && pos < end && start < end && end - start > 8 * step;
}

// MixConstant8 with the volume changing by volumeStep every frame (a ramp updated every frame).
inline void MixRamping8(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                        const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
                        float gainRight, float* acc) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 gains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
  simd::FourPositions positions(pos, step);
  for (; j + 4 <= frames; j += 4) {
    const __m128 amp01 =
        _mm_setr_ps(amplitude[volume], amplitude[volume], amplitude[volume + volumeStep],
                    amplitude[volume + volumeStep]);
    const __m128 amp23 =
        _mm_setr_ps(amplitude[volume + 2 * volumeStep], amplitude[volume + 2 * volumeStep],
                    amplitude[volume + 3 * volumeStep], amplitude[volume + 3 * volumeStep]);
    simd::Accumulate(acc + 2 * j, simd::Interpolate8(mem, pos, step, positions.lanes),
                     _mm_mul_ps(amp01, gains), _mm_mul_ps(amp23, gains));
    pos += 4 * step;
    positions.Next();
    volume += 4 * volumeStep;
  }
#endif
  for (; j < frames; ++j) {
    const auto s = static_cast<float>(Interpolated8(mem, pos));
    const float amp = amplitude[volume];
    acc[2 * j] += s * (amp * gainLeft);
    acc[2 * j + 1] += s * (amp * gainRight);
    pos += step;
    volume += volumeStep;
  }
}

// The 8-bit loops many frames at a time, for one instruction set: eight with AVX2, sixteen
// with AVX-512. Each frame's arithmetic is the plain loops' (the sums the same to the bit).
struct WideMixLoops {
  // MixConstant8 and MixRamping8.
  void (*constant)(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames, float gainLeft,
                   float gainRight, float* acc);
  void (*ramping)(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                  const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
                  float gainRight, float* acc);
  // `constant` over `frames` frames of a loop that MixesLoopInOneRun, wrapping as the chip
  // does (the position after an advance to the end or beyond goes back by the loop's length);
  // returns the position after them. loopRamping: the same under a ramp, as `ramping` (the
  // amplitudes kAmplitude's).
  uint32_t (*loop)(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t start, uint32_t end,
                   uint32_t frames, float gainLeft, float gainRight, float* acc);
  uint32_t (*loopRamping)(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t start,
                          uint32_t end, uint32_t frames, int32_t volume, int32_t volumeStep,
                          float gainLeft, float gainRight, float* acc);
};

// Null where the processor or the build lacks the instructions (AVX-512: with VBMI's byte
// permute).
const WideMixLoops* Avx2MixLoops();
const WideMixLoops* Avx512MixLoops();
// The widest that runs here, or null.
inline const WideMixLoops* WidestMixLoops() {
  const WideMixLoops* widest = Avx512MixLoops();
  return widest != nullptr ? widest : Avx2MixLoops();
}

// Adds a voice that does not change over `frames` (stopped, volume steady).
inline void MixSteady(int32_t sample, float gainLeft, float gainRight, uint32_t frames,
                      float* acc) {
  if (sample == 0) return;
  const float s = static_cast<float>(sample);
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 add = _mm_setr_ps(s * gainLeft, s * gainRight, s * gainLeft, s * gainRight);
  for (; j + 2 <= frames; j += 2) {
    _mm_storeu_ps(acc + 2 * j, _mm_add_ps(_mm_loadu_ps(acc + 2 * j), add));
  }
#endif
  for (; j < frames; ++j) {
    acc[2 * j] += s * gainLeft;
    acc[2 * j + 1] += s * gainRight;
  }
}

// 16-bit voices (rare): the same, word by word through the bank translation.
void Mix16(const uint8_t* dram, uint32_t pos, uint32_t step, uint32_t frames,
           const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
           float gainRight, float* acc);

}  // namespace machine::gf1
