// The voice engine: one voice's registers in the form the mixer uses them, its movement through
// card memory with the loop and one-shot boundaries, and the inner mixing loops.
#pragma once
#include <cstdint>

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

// Moves a running voice on by `frames`; when that is exactly framesToEvent, the last advance is
// checked against the boundaries.
void AdvancePosition(Voice& v, uint32_t frames, bool eventAtEnd);

// The interpolated sample at the voice's position, in 1/512 units of a sample step.
int32_t SampleAt(const uint8_t* dram, const Voice& v);

// Card memory address of a 16-bit voice's word address (its 256 KB bank kept).
inline uint32_t WordAddress(uint32_t a) {
  return (a & 0xC0000) | ((a & 0x1FFFF) << 1);
}

// Adds frames of an 8-bit voice at constant gains to acc (interleaved left, right).
inline void MixConstant8(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                         float gainLeft, float gainRight, float* acc) {
  for (uint32_t j = 0; j < frames; ++j) {
    const uint32_t a = pos >> kFractionBits;
    const int32_t f = static_cast<int32_t>(pos & 511);
    const int32_t s0 = mem[a];
    const int32_t s1 = mem[a + 1];
    const float s = static_cast<float>(s0 * 512 + (s1 - s0) * f);
    acc[2 * j] += s * gainLeft;
    acc[2 * j + 1] += s * gainRight;
    pos += step;
  }
}

// The same with the volume changing by volumeStep every frame (a ramp updated every frame).
inline void MixRamping8(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                        const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
                        float gainRight, float* acc) {
  for (uint32_t j = 0; j < frames; ++j) {
    const uint32_t a = pos >> kFractionBits;
    const int32_t f = static_cast<int32_t>(pos & 511);
    const int32_t s0 = mem[a];
    const int32_t s1 = mem[a + 1];
    const float s = static_cast<float>(s0 * 512 + (s1 - s0) * f);
    const float amp = amplitude[volume];
    acc[2 * j] += s * (amp * gainLeft);
    acc[2 * j + 1] += s * (amp * gainRight);
    pos += step;
    volume += volumeStep;
  }
}

// 16-bit voices (rare): the same, word by word through the bank translation.
void Mix16(const uint8_t* dram, uint32_t pos, uint32_t step, uint32_t frames,
           const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
           float gainRight, float* acc);

}  // namespace machine::gf1
