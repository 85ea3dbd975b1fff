// A heavy display face of straight strokes, drawn as polygons: enough letters for the
// wordmark. Glyphs live in a box one unit high; each has its own advance width.
#pragma once
#include <string_view>
#include <vector>

#include "shape_mask.h"

namespace assetgen {

struct TextPlacement {
  double left, top;  // top left corner of the first glyph, in pixels
  double height;     // glyph height in pixels
  double slant;      // horizontal shift per pixel of height (italic lean to the right)
  double spacing;    // gap between glyphs, in units of the height
};

// Outline of the text as contours; letters the face lacks are skipped.
std::vector<Contour> TextContours(std::string_view text, const TextPlacement& place);
// Width in pixels of the text set at that height.
double TextWidth(std::string_view text, const TextPlacement& place);

}  // namespace assetgen
