// A 320 x 200 picture of palette indexes with its 256-colour palette (8 bits per component).
#pragma once
#include <array>
#include <cstdint>

namespace assetgen {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

struct Rgb {
  uint8_t r, g, b;
};

struct IndexedPicture {
  std::array<uint8_t, kPictureWidth * kPictureHeight> pixels{};
  std::array<Rgb, 256> palette{};

  uint8_t& At(int x, int y) { return pixels[y * kPictureWidth + x]; }
  uint8_t At(int x, int y) const { return pixels[y * kPictureWidth + x]; }
  void Plot(int x, int y, uint8_t index) {
    if (x >= 0 && x < kPictureWidth && y >= 0 && y < kPictureHeight) At(x, y) = index;
  }
};

}  // namespace assetgen
