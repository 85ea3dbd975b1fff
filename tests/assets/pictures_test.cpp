// The bundled pictures: well-formed PCX files that our loader reads as written, with palettes
// and shapes that suit the effects' arithmetic on colour indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "bundled_files.h"
#include "presentation/pcx_loader.h"

namespace assets_test {
namespace {

constexpr int kWidth = 320, kHeight = 200;

struct Pcx {
  Bytes pixels;   // 64000 indexes
  Bytes palette;  // 768 bytes, 8 bits a component
};

// Decodes scan line by scan line, insisting that no run crosses a line end and that the
// pixel data fills exactly the stretch between header and palette marker.
Pcx DecodeByLines(const Bytes& file, const std::string& name) {
  Pcx pcx;
  const std::size_t end = file.size() - 769;
  std::size_t in = 128;
  for (int y = 0; y < kHeight; ++y) {
    std::size_t x = 0;
    while (x < kWidth) {
      if (in >= end) {
        ADD_FAILURE() << name << ": pixel data ends in line " << y;
        return pcx;
      }
      uint8_t b = file[in++];
      std::size_t count = 1;
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        b = file[in++];
      }
      if (x + count > kWidth) ADD_FAILURE() << name << ": a run crosses the end of line " << y;
      pcx.pixels.insert(pcx.pixels.end(), count, b);
      x += count;
    }
  }
  EXPECT_EQ(in, end) << name << ": bytes left between the pixels and the palette marker";
  pcx.palette.assign(file.end() - 768, file.end());
  return pcx;
}

class BundledPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(BundledPicture, IsAVersion5PcxOfTheLayoutTheLoaderTakesForGranted) {
  const Bytes file = ReadBytes(AssetsDir() / GetParam());
  ASSERT_GT(file.size(), 897u);
  EXPECT_LT(file.size(), 65536u) << "the loader indexes the file with 16-bit offsets";
  const auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(u16(4), 0);
  EXPECT_EQ(u16(6), 0);
  EXPECT_EQ(u16(8), kWidth - 1);
  EXPECT_EQ(u16(10), kHeight - 1);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(u16(66), kWidth);
  EXPECT_EQ(file[file.size() - 769], 0x0C);
  const Pcx pcx = DecodeByLines(file, GetParam());
  EXPECT_EQ(pcx.pixels.size(), 64000u);
}

TEST_P(BundledPicture, LoadsThroughOurLoaderAsTheFileDescribesIt) {
  const Bytes file = ReadBytes(AssetsDir() / GetParam());
  const Pcx pcx = DecodeByLines(file, GetParam());
  AssetsMachine machine;
  veska::SetVideoMode(veska::kGraphicsMode);
  static uint8_t picture[64000];
  std::fill(std::begin(picture), std::end(picture), uint8_t{0xEE});
  veska::LoadPcx(GetParam(), picture);
  EXPECT_TRUE(std::equal(pcx.pixels.begin(), pcx.pixels.end(), picture));
  for (int i = 0; i < 768; ++i) ASSERT_EQ(veska::palette[i], pcx.palette[i] >> 2) << i;
}

// Neighbouring indexes must be neighbouring colours: the effects average indexes and walk
// through them, so any jump in the palette shows as a seam.
TEST_P(BundledPicture, PaletteIsASmoothRampFromBlack) {
  const Pcx pcx = DecodeByLines(ReadBytes(AssetsDir() / GetParam()), GetParam());
  EXPECT_EQ(pcx.palette[0] | pcx.palette[1] | pcx.palette[2], 0) << "colour 0 must be black";
  for (int i = 0; i < 256; ++i) {
    const int j = (i + 1) % 256;  // the plasma wraps from 255 to 0
    int step = 0;
    for (int c = 0; c < 3; ++c)
      step = std::max(step, std::abs(pcx.palette[3 * i + c] - pcx.palette[3 * j + c]));
    EXPECT_LE(step, 16) << GetParam() << ": colours " << i << " and " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BundledPicture, ::testing::Values("veska.dll", "veska.ini"),
                         [](const auto& p) { return std::string(p.param).substr(6); });

// The emblem is the plasma's mask and the overlay: large solid shapes on colour 0, and no
// colour 255, which turns black before the plasma phases.
TEST(BundledEmblem, IsABoldShapeOnColourZero) {
  const Pcx pcx = DecodeByLines(ReadBytes(AssetsDir() / "veska.dll"), "veska.dll");
  ASSERT_EQ(pcx.pixels.size(), 64000u);
  const auto covered =
      std::count_if(pcx.pixels.begin(), pcx.pixels.end(), [](uint8_t p) { return p != 0; });
  EXPECT_GT(covered, 64000 / 4);
  EXPECT_LT(covered, 64000 * 2 / 3);
  EXPECT_EQ(std::count(pcx.pixels.begin(), pcx.pixels.end(), uint8_t{255}), 0);
  // The border stays background, so the picture stands free in the zoom.
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(pcx.pixels[x], 0);
    EXPECT_EQ(pcx.pixels[(kHeight - 1) * kWidth + x], 0);
  }
}

}  // namespace
}  // namespace assets_test
