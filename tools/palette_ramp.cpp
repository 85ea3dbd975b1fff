/*
 * Fills a 256-entry palette in segments, each running from one key's colour up to, but not
 * including, the next key's index.
 */
#include "palette_ramp.h"

#include <cstddef>

namespace assetgen {
namespace {

uint8_t Mix(uint8_t a, uint8_t b, int step, int steps) {
  // Half of steps rounds to nearest: 0 to 22 over 40 steps gives (220 + 20) / 40 = 6 at step 10.
  return static_cast<uint8_t>((a * (steps - step) + b * step + steps / 2) / steps);
}

}  // namespace

std::array<Rgb, 256> CyclicRamp(const std::vector<PaletteKey>& keys) {
  std::array<Rgb, 256> palette{};
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const PaletteKey& from = keys[k];
    // The last key heads for the first colour at index 256, one past the end.
    const PaletteKey& to = k + 1 < keys.size() ? keys[k + 1] : PaletteKey{256, keys[0].colour};
    const int steps = to.index - from.index;
    for (int s = 0; s < steps; ++s) {
      palette[from.index + s] = {Mix(from.colour.r, to.colour.r, s, steps),
                                 Mix(from.colour.g, to.colour.g, s, steps),
                                 Mix(from.colour.b, to.colour.b, s, steps)};
    }
  }
  return palette;
}

}  // namespace assetgen
