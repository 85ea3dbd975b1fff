#include "emblem_picture.h"

#include <algorithm>
#include <cmath>

#include "block_font.h"
#include "palette_ramp.h"
#include "shape_mask.h"

namespace assetgen {
namespace {

// One loop through night blue, ice white, gold, red and magenta back to black, so that the
// plasma's colour walk never jumps and averaged indexes land on in-between colours.
std::array<Rgb, 256> EmblemPalette() {
  return CyclicRamp({{0, {0, 0, 0}},
                     {40, {12, 22, 96}},
                     {80, {40, 124, 224}},
                     {112, {214, 244, 255}},
                     {136, {255, 206, 92}},
                     {168, {242, 84, 56}},
                     {200, {164, 22, 124}},
                     {232, {52, 4, 64}}});
}

uint8_t Clamp(double index) {
  return static_cast<uint8_t>(std::clamp(index, 1.0, 254.0) + 0.5);
}

constexpr double kSunX = 160.0, kSunY = 84.0, kSunRadius = 68.0;

// A gap of the sun's stripes: they start below the centre and widen towards the bottom.
bool InSunGap(int y) {
  const double top = kSunY - 6.0;
  if (y < top) return false;
  double band = top;
  for (int k = 0; k < 8; ++k) {
    const double gap = 2.0 + k;
    const double period = 12.0 - k * 0.5;
    if (y >= band + period - gap && y < band + period) return true;
    band += period;
  }
  return false;
}

}  // namespace

IndexedPicture DrawEmblem() {
  IndexedPicture picture;
  picture.palette = EmblemPalette();

  ShapeMask ring, ringHole, sun;
  FillDisc(ring, kSunX, kSunY, kSunRadius + 13.0);
  FillDisc(ringHole, kSunX, kSunY, kSunRadius + 7.0);
  FillDisc(sun, kSunX, kSunY, kSunRadius);
  const ShapeMask ringBand = Subtract(ring, ringHole);

  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      if (ringBand.At(x, y)) {
        // Ice blue, lit from above.
        const double t = (y - (kSunY - kSunRadius - 13.0)) / (2.0 * (kSunRadius + 13.0));
        picture.At(x, y) = Clamp(108.0 - 52.0 * t);
      } else if (sun.At(x, y) && !InSunGap(y)) {
        const double t = (y - (kSunY - kSunRadius)) / (2.0 * kSunRadius);
        picture.At(x, y) = Clamp(122.0 + 84.0 * t);
      }
    }
  }

  TextPlacement place{0.0, 116.0, 60.0, 0.16, 0.12};
  place.left = (kPictureWidth - TextWidth("VESKA", place)) / 2.0;
  ShapeMask letters;
  FillContours(letters, TextContours("VESKA", place));
  // A solid extrusion down and to the right gives the letters depth.
  ShapeMask depth;
  for (int k = 1; k <= 5; ++k) depth = Union(depth, Shift(letters, k, k));
  depth = Subtract(depth, letters);
  const ShapeMask body = Union(letters, depth);
  const ShapeMask outline = Subtract(Grow(body, 2), body);
  const double horizon = place.top + place.height * 0.56;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      if (outline.At(x, y)) {
        picture.At(x, y) = 30;
      } else if (depth.At(x, y)) {
        // The extrusion's faces darken towards the back.
        int back = 0;
        while (back < 5 && !letters.At(x - back - 1, y - back - 1)) ++back;
        picture.At(x, y) = Clamp(214.0 + 4.0 * back);
      } else if (letters.At(x, y)) {
        // Chrome: a sky that brightens down to the horizon, then a dark ground that warms
        // to gold at the foot of the letters.
        if (y < horizon) {
          picture.At(x, y) = Clamp(60.0 + 52.0 * (y - place.top) / (horizon - place.top));
        } else {
          picture.At(x, y) =
              Clamp(214.0 - 76.0 * (y - horizon) / (place.top + place.height - horizon));
        }
      }
    }
  }

  // A bar under the wordmark, fading out towards both ends.
  for (int y = 186; y < 190; ++y) {
    for (int x = 40; x < 280; ++x) {
      const double d = std::abs(x - 159.5) / 120.0;
      picture.At(x, y) = Clamp(112.0 - 70.0 * d * d - 6.0 * (y - 186));
    }
  }
  // Glints of light on the chrome: four-pointed stars, brightest at the centre.
  for (const Point& at :
       {Point{place.left + 0.34 * place.height, place.top + 2.0},
        Point{kPictureWidth - place.left - 0.42 * place.height, place.top + place.height * 0.58}}) {
    for (int dy = -11; dy <= 11; ++dy) {
      for (int dx = -11; dx <= 11; ++dx) {
        const double ax = std::abs(dx), ay = std::abs(dy);
        // A thin cross that tapers to its tips, with a small round core.
        const bool ray = (ax <= 1.2 - ay / 11.0) || (ay <= 1.2 - ax / 11.0);
        if (ray || ax * ax + ay * ay <= 4.0) {
          const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
          picture.Plot(x, y, Clamp(112.0 - 3.0 * std::max(ax, ay)));
        }
      }
    }
  }
  return picture;
}

std::vector<uint8_t> DrawEmblemIcon(int size) {
  const std::array<Rgb, 256> palette = EmblemPalette();
  const double outer = kSunRadius + 13.0, inner = kSunRadius + 7.0;
  // Four by four samples a pixel, each placed in the emblem's own coordinates and coloured as
  // the emblem colours that point.
  constexpr int kSamples = 4;
  const double scale = 2.0 * outer / size;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = kSunX - outer + (px + (sx + 0.5) / kSamples) * scale;
          const double y = kSunY - outer + (py + (sy + 0.5) / kSamples) * scale;
          const double d = std::hypot(x - kSunX, y - kSunY);
          double index = -1;
          if (d <= outer && d > inner) {
            index = 108.0 - 52.0 * (y - (kSunY - outer)) / (2.0 * outer);
          } else if (d <= kSunRadius && !InSunGap(static_cast<int>(std::floor(y)))) {
            index = 122.0 + 84.0 * (y - (kSunY - kSunRadius)) / (2.0 * kSunRadius);
          }
          if (index < 0) continue;
          const Rgb c = palette[Clamp(index)];
          r += c.r;
          g += c.g;
          b += c.b;
          covered += 1;
        }
      }
      uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (covered > 0) {
        out[0] = static_cast<uint8_t>(r / covered + 0.5);
        out[1] = static_cast<uint8_t>(g / covered + 0.5);
        out[2] = static_cast<uint8_t>(b / covered + 0.5);
      }
      out[3] = static_cast<uint8_t>(255.0 * covered / (kSamples * kSamples) + 0.5);
    }
  }
  return rgba;
}

}  // namespace assetgen
