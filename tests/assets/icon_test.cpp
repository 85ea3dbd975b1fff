// The icon the generator draws: a PNG that an independent decoder reads back as the very
// pixels the window is given, opaque in the middle and clear around the ring.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bundled_files.h"

namespace assets_test {
namespace {

TEST(Icon, PngDecodesToTheWindowsPixelsAndIsClearAroundTheRing) {
  std::string pattern = (std::filesystem::temp_directory_path() / "veska-icon-XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const auto run = [](const std::string& command) { return std::system(command.c_str()); };
  const std::string gen = std::string("'") + VESKA_ASSETGEN + "' --icon '" + dir.string();
  ASSERT_EQ(run(gen + "/icon.png'"), 0);
  ASSERT_EQ(run(gen + "/icon.rgba'"), 0);
  // ImageMagick's own PNG reader, which checks every CRC and the zlib stream.
  ASSERT_EQ(run("convert '" + (dir / "icon.png").string() +
                "' -depth 8 'rgba:" + (dir / "decoded.rgba").string() + "'"),
            0)
      << "ImageMagick (Debian package imagemagick) cannot read the icon";

  const Bytes pixels = ReadBytes(dir / "icon.rgba");
  constexpr std::size_t kSize = 128;
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  EXPECT_TRUE(ReadBytes(dir / "decoded.rgba") == pixels);
  const auto alpha = [&](std::size_t x, std::size_t y) { return pixels[(y * kSize + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(kSize - 1, kSize - 1), 0);
  EXPECT_EQ(alpha(kSize / 2, kSize / 4), 255);  // the sun above its stripes
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace assets_test
