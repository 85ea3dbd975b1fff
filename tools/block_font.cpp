/*
 * Turns a short text into closed polygons for drawing, using built-in outlines for the letters V,
 * E, S, K and A. Outlines are stored for a height of 1 with y running downwards, and a pen
 * position in the same units moves along the text. TextContours scales, slants and shifts each
 * point into place, while TextWidth repeats the same pen steps, so the two must change together.
 */
#include "block_font.h"

namespace assetgen {
namespace {

struct Glyph {
  char letter;
  double advance;
  std::vector<Contour> contours;
};

Contour Box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Stroke weight 0.26 of the height; bars are 0.24 high.
const std::vector<Glyph>& Glyphs() {
  // The triangle inside A runs in the same direction as its outer outline, so it is a hole only
  // under an even-odd fill. The two parts of K meet at x = 0.27 without overlapping.
  static const std::vector<Glyph> glyphs = {
      {'V',
       0.92,
       {{{0.0, 0.0},
         {0.27, 0.0},
         {0.46, 0.66},
         {0.65, 0.0},
         {0.92, 0.0},
         {0.6, 1.0},
         {0.32, 1.0}}}},
      {'E',
       0.7,
       {{{0.0, 0.0},
         {0.7, 0.0},
         {0.7, 0.24},
         {0.27, 0.24},
         {0.27, 0.38},
         {0.6, 0.38},
         {0.6, 0.62},
         {0.27, 0.62},
         {0.27, 0.76},
         {0.7, 0.76},
         {0.7, 1.0},
         {0.0, 1.0}}}},
      {'S',
       0.74,
       {{{0.08, 0.0},
         {0.74, 0.0},
         {0.74, 0.24},
         {0.27, 0.24},
         {0.27, 0.38},
         {0.66, 0.38},
         {0.74, 0.46},
         {0.74, 0.92},
         {0.66, 1.0},
         {0.0, 1.0},
         {0.0, 0.76},
         {0.47, 0.76},
         {0.47, 0.62},
         {0.08, 0.62},
         {0.0, 0.54},
         {0.0, 0.08}}}},
      {'K',
       0.84,
       {Box(0.0, 0.0, 0.27, 1.0),
        {{0.27, 0.36},
         {0.52, 0.0},
         {0.84, 0.0},
         {0.5, 0.5},
         {0.84, 1.0},
         {0.52, 1.0},
         {0.27, 0.64}}}},
      {'A',
       0.92,
       {{{0.0, 1.0},
         {0.31, 0.0},
         {0.61, 0.0},
         {0.92, 1.0},
         {0.65, 1.0},
         {0.6, 0.82},
         {0.32, 0.82},
         {0.27, 1.0}},
        {{0.38, 0.6}, {0.46, 0.3}, {0.54, 0.6}}}},
  };
  return glyphs;
}

const Glyph* Find(char c) {
  for (const Glyph& g : Glyphs()) {
    if (g.letter == c) return &g;
  }
  return nullptr;
}

}  // namespace

std::vector<Contour> TextContours(std::string_view text, const TextPlacement& place) {
  std::vector<Contour> out;
  double pen = 0.0;
  for (char c : text) {
    const Glyph* g = Find(c);
    // Characters without a glyph, spaces and lowercase letters included, are dropped and take no
    // room.
    if (g == nullptr) continue;
    for (const Contour& contour : g->contours) {
      Contour placed;
      for (const Point& p : contour) {
        const double y = place.top + p.y * place.height;
        // The slant moves the top by its full amount and the baseline not at all: at height 100
        // and slant 0.2, by 20 and 0.
        const double x =
            place.left + (pen + p.x) * place.height + (1.0 - p.y) * place.height * place.slant;
        placed.push_back({x, y});
      }
      out.push_back(placed);
    }
    pen += g->advance + place.spacing;
  }
  return out;
}

double TextWidth(std::string_view text, const TextPlacement& place) {
  double pen = 0.0;
  for (char c : text) {
    if (const Glyph* g = Find(c)) pen += g->advance + place.spacing;
  }
  // Spacing follows each letter, so the last one is taken off: "VE" at spacing 0.1 is 0.92 + 0.1 +
  // 0.7 = 1.72 heights before the slant.
  if (pen > 0.0) pen -= place.spacing;
  return (pen + place.slant) * place.height;
}

}  // namespace assetgen
