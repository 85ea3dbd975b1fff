// Palettes that change smoothly from one index to the next: straight lines in RGB between
// key colours, wrapping from index 255 back to index 0.
#pragma once
#include <vector>

#include "indexed_picture.h"

namespace assetgen {

struct PaletteKey {
  int index;  // 0..255, ascending
  Rgb colour;
};

// Index 0 is taken from the first key, which must be at index 0.
std::array<Rgb, 256> CyclicRamp(const std::vector<PaletteKey>& keys);

}  // namespace assetgen
