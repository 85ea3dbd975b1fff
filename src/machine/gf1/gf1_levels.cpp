/*
 * Computes the volume and pan gain tables once, during static initialization.
 */
#include "machine/gf1/gf1_levels.h"

#include <cmath>

namespace machine::gf1 {

namespace {

// Attenuation of the right side per pan position, in 1/256 octave; 4095 mutes.
constexpr std::array<int, 16> kPanOffset = {4095, 500, 372, 297, 244, 203, 169, 141,
                                            116,  94,  75,  57,  41,  26,  13,  0};

std::array<float, 4096> MakeAmplitude() {
  std::array<float, 4096> t{};
  for (int v = 0; v < 4096; ++v) {
    // Volume 0 still gives 2^-16, not silence; 0xFFF gives 511/512.
    t[v] = static_cast<float>(std::ldexp(256.0 + (v & 0xFF), (v >> 8) - 24));
  }
  return t;
}

float PanGain(int offset) {
  // The formula alone would leave 4095 at about 2^-16 instead of silent.
  return offset >= 4095 ? 0.0f : static_cast<float>(std::exp2(-offset / 256.0));
}

std::array<float, 16> MakePan(bool left) {
  std::array<float, 16> t{};
  // The left side reads the table mirrored: position 7 takes 116 left, 141 right.
  for (int p = 0; p < 16; ++p) t[p] = PanGain(kPanOffset[left ? 15 - p : p]);
  return t;
}

}  // namespace

// Static initializers in other source files may run before these are filled.
const std::array<float, 4096> kAmplitude = MakeAmplitude();
const std::array<float, 16> kPanLeft = MakePan(true);
const std::array<float, 16> kPanRight = MakePan(false);

}  // namespace machine::gf1
