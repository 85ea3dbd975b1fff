#include "scene_picture.h"

#include <algorithm>
#include <cmath>

#include "palette_ramp.h"

namespace assetgen {
namespace {

// Dusk from black through indigo, purple and rose to orange and a pale sun, dropping back to
// black over the last indexes so that the ramp closes on itself.
std::array<Rgb, 256> ScenePalette() {
  return CyclicRamp({{0, {0, 0, 0}},
                     {24, {10, 6, 34}},
                     {64, {42, 18, 92}},
                     {104, {118, 32, 132}},
                     {144, {228, 62, 112}},
                     {184, {255, 142, 62}},
                     {216, {255, 218, 118}},
                     {236, {255, 250, 222}}});
}

uint8_t Clamp(double index) {
  return static_cast<uint8_t>(std::clamp(index, 1.0, 250.0) + 0.5);
}

constexpr int kHorizon = 124;
constexpr double kSunX = 160.0, kSunY = 98.0, kSunRadius = 52.0;

double FarRidge(int x) {
  const double valley = std::abs(x - 160.0) / 160.0;
  return 104.0 - 26.0 * valley + 7.0 * std::sin(x * 0.021 + 0.7) + 5.0 * std::sin(x * 0.053 + 2.0) +
         2.5 * std::sin(x * 0.13);
}

double NearRidge(int x) {
  const double valley = std::abs(x - 160.0) / 160.0;  // lower in the middle, under the sun
  return 124.0 - 30.0 * valley * valley + 5.0 * std::sin(x * 0.045 + 1.3) +
         2.0 * std::sin(x * 0.17 + 0.4);
}

bool InSunGap(int y) {
  // Gaps that thicken towards the horizon.
  for (int k = 0; k < 6; ++k) {
    const int bottom = kHorizon - 4 - k * 9;
    const int gap = 5 - k;
    if (gap > 0 && y < bottom && y >= bottom - gap) return true;
  }
  return false;
}

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

IndexedPicture DrawScene() {
  IndexedPicture picture;
  picture.palette = ScenePalette();

  // Sky, with a few stars where it is darkest.
  for (int y = 0; y < kHorizon; ++y) {
    const double t = static_cast<double>(y) / kHorizon;
    const uint8_t sky = Clamp(22.0 + 160.0 * t * t);
    for (int x = 0; x < kPictureWidth; ++x) picture.At(x, y) = sky;
  }
  uint32_t seed = 0x5eed;
  for (int i = 0; i < 70; ++i) {
    const int x = static_cast<int>(NextRandom(seed) % kPictureWidth);
    const int y = static_cast<int>(NextRandom(seed) % 60);
    picture.At(x, y) = static_cast<uint8_t>(picture.At(x, y) + 60 + NextRandom(seed) % 80);
  }

  // The sun, cut by gaps through which the sky shows.
  for (int y = 0; y < kHorizon; ++y) {
    if (InSunGap(y)) continue;
    for (int x = 0; x < kPictureWidth; ++x) {
      const double dx = x + 0.5 - kSunX, dy = y + 0.5 - kSunY;
      if (dx * dx + dy * dy <= kSunRadius * kSunRadius) {
        picture.At(x, y) = Clamp(238.0 - 52.0 * (y - (kSunY - kSunRadius)) / (2 * kSunRadius));
      }
    }
  }

  // Two ridges: the far one lit at its crest, the near one almost black; both catch more of
  // the light the nearer they stand to the sun.
  for (int x = 0; x < kPictureWidth; ++x) {
    const double glow = std::exp(-std::pow((x - kSunX) / 80.0, 2.0));
    const int far = static_cast<int>(FarRidge(x));
    for (int y = far; y < kHorizon; ++y) {
      const double shade = 70.0 + 22.0 * glow - (0.6 + 0.4 * glow) * (y - far);
      picture.At(x, y) =
          y - far < 2 ? Clamp(112.0 + 30.0 * glow) : Clamp(std::floor(shade / 3) * 3);
    }
    const int near = static_cast<int>(NearRidge(x));
    for (int y = near; y < kHorizon; ++y) {
      const double shade = 36.0 + 12.0 * glow - 0.5 * (y - near);
      picture.At(x, y) =
          y - near < 1 ? Clamp(84.0 + 40.0 * glow) : Clamp(std::floor(shade / 3) * 3);
    }
  }

  // The plain: dark ground, a perspective grid and the sun's broken reflection.
  for (int y = kHorizon; y < kPictureHeight; ++y) {
    const double depth = (y - kHorizon + 1.0) / (kPictureHeight - kHorizon);  // 0 far, 1 near
    const uint8_t ground = Clamp(12.0 + 14.0 * depth);
    for (int x = 0; x < kPictureWidth; ++x) picture.At(x, y) = ground;
    const double halfWidth = kSunRadius * (0.9 - 0.5 * depth);
    const bool ripple = (static_cast<int>(std::sqrt(y - kHorizon + 1.0) * 3.0) % 2) == 0;
    if (ripple) {
      for (int x = static_cast<int>(kSunX - halfWidth); x < kSunX + halfWidth; ++x) {
        picture.At(x, y) = Clamp(196.0 - 60.0 * depth);
      }
    }
  }
  const uint8_t gridBright = 150;
  // Horizontal lines crowd together towards the horizon.
  for (int k = 1; k < 40; ++k) {
    const int y = kHorizon + static_cast<int>(300.0 / (24.0 - k * 0.6) - 12.0);
    if (y <= kHorizon || y >= kPictureHeight) continue;
    const double depth = (y - kHorizon) / double(kPictureHeight - kHorizon);
    for (int x = 0; x < kPictureWidth; ++x) {
      picture.At(x, y) = Clamp(gridBright - 70.0 * (1.0 - depth));
    }
  }
  // Lines that meet at the vanishing point on the horizon.
  for (int k = -12; k <= 12; ++k) {
    for (int y = kHorizon + 1; y < kPictureHeight; ++y) {
      const double depth = (y - kHorizon) / double(kPictureHeight - kHorizon);
      const int x = static_cast<int>(std::lround(kSunX + k * 40.0 * depth));
      picture.Plot(x, y, Clamp(gridBright - 70.0 * (1.0 - depth)));
    }
  }
  return picture;
}

}  // namespace assetgen
