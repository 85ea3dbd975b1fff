// The chip's level laws: 12-bit volume to amplitude, pan position to left and right gain.
#pragma once
#include <array>
#include <cstdint>

namespace machine::gf1 {

// Amplitude of a 12-bit volume (exponent b11-8, mantissa b7-0): (256 + m) * 2^e / 2^24.
extern const std::array<float, 4096> kAmplitude;

// Gain of each side for pan positions 0 (full left) .. 15 (full right); the far side of 0 and 15
// is exactly silent.
extern const std::array<float, 16> kPanLeft;
extern const std::array<float, 16> kPanRight;

}  // namespace machine::gf1
