/*
 * Enlarges a picture by widening each source row once, then duplicating the finished row.
 */
#include "host/rgb_image.h"

#include <cstring>

namespace host {

RgbImage RgbImage::ScaledBy(int factor) const {
  // Also keeps zero and negative factors away from the size computation.
  if (factor <= 1) return *this;
  RgbImage out;
  out.width = width * factor;
  out.height = height * factor;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < height; ++y) {
    // The first of the output rows that source row y becomes: with factor 3, row 2 starts at
    // output row 6.
    uint8_t* line = &out.rgb[static_cast<size_t>(y) * factor * out.width * 3];
    const uint8_t* src = &rgb[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < factor; ++k) std::memcpy(line + (x * factor + k) * 3, src + x * 3, 3);
    }
    for (int k = 1; k < factor; ++k) {
      std::memcpy(line + static_cast<size_t>(k) * out.width * 3, line,
                  static_cast<size_t>(out.width) * 3);
    }
  }
  return out;
}

}  // namespace host
