/*
 * Rasterises shapes into pixel masks and combines masks. Pixels are tested at their centres, half
 * a unit in from the corner, in both fills. The fills only set pixels, so several can build up one
 * mask; the other functions leave their inputs alone and return a new mask. Subtracting a mask
 * from its grown copy leaves the outline.
 */
#include "shape_mask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace assetgen {

void FillContours(ShapeMask& mask, const std::vector<Contour>& contours) {
  for (int y = 0; y < kPictureHeight; ++y) {
    const double cy = y + 0.5;
    std::vector<double> crossings;
    for (const Contour& c : contours) {
      for (std::size_t i = 0; i < c.size(); ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        // The half-open test counts a vertex lying on the scanline once for edges passing through
        // it. Horizontal edges never qualify, so the division below cannot be by zero.
        if ((a.y <= cy) != (b.y <= cy)) {
          crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Crossings at 2.3 and 5.7 give x0 = 2 and x1 = 5, the pixels whose centres run from 2.5 to
      // 5.5.
      const int x0 = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
      const int x1 =
          std::min(kPictureWidth - 1, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
      for (int x = x0; x <= x1; ++x) mask.inside[y * kPictureWidth + x] = true;
    }
  }
}

void FillDisc(ShapeMask& mask, double cx, double cy, double radius) {
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) mask.inside[y * kPictureWidth + x] = true;
    }
  }
}

ShapeMask Grow(const ShapeMask& mask, int radius) {
  ShapeMask out;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      bool hit = false;
      for (int dy = -radius; dy <= radius && !hit; ++dy) {
        for (int dx = -radius; dx <= radius && !hit; ++dx) {
          // The added radius fattens the pen: at 1 the limit is 2 and diagonals count, at 2 it is
          // 6, which takes (2, 1) but not the corner (2, 2). At is false off the picture, so no
          // bounds check is needed.
          hit = dx * dx + dy * dy <= radius * radius + radius && mask.At(x + dx, y + dy);
        }
      }
      out.inside[y * kPictureWidth + x] = hit;
    }
  }
  return out;
}

ShapeMask Subtract(const ShapeMask& a, const ShapeMask& b) {
  ShapeMask out;
  for (std::size_t i = 0; i < out.inside.size(); ++i) out.inside[i] = a.inside[i] && !b.inside[i];
  return out;
}

ShapeMask Union(const ShapeMask& a, const ShapeMask& b) {
  ShapeMask out;
  for (std::size_t i = 0; i < out.inside.size(); ++i) out.inside[i] = a.inside[i] || b.inside[i];
  return out;
}

// Reads backwards from each target pixel, so whatever moves in from beyond the edge is clear.
ShapeMask Shift(const ShapeMask& mask, int dx, int dy) {
  ShapeMask out;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x)
      out.inside[y * kPictureWidth + x] = mask.At(x - dx, y - dy);
  }
  return out;
}

}  // namespace assetgen
