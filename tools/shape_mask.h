// Pixel masks for drawing: filled polygons (even-odd rule over several contours), discs,
// and growing a mask outwards to make an outline.
#pragma once
#include <array>
#include <vector>

#include "indexed_picture.h"

namespace assetgen {

struct Point {
  double x, y;
};
using Contour = std::vector<Point>;

struct ShapeMask {
  std::array<bool, kPictureWidth * kPictureHeight> inside{};

  bool At(int x, int y) const {
    return x >= 0 && x < kPictureWidth && y >= 0 && y < kPictureHeight &&
           inside[y * kPictureWidth + x];
  }
};

// Sets every pixel whose centre lies inside the contours (even-odd rule).
void FillContours(ShapeMask& mask, const std::vector<Contour>& contours);
void FillDisc(ShapeMask& mask, double cx, double cy, double radius);
// Pixels within radius of a set pixel (a round pen).
ShapeMask Grow(const ShapeMask& mask, int radius);
ShapeMask Subtract(const ShapeMask& a, const ShapeMask& b);
ShapeMask Union(const ShapeMask& a, const ShapeMask& b);
ShapeMask Shift(const ShapeMask& mask, int dx, int dy);

}  // namespace assetgen
