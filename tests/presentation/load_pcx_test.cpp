#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bound_machine.h"
#include "machine/console.h"
#include "machine/dos_files.h"
#include "machine/dos_heap.h"
#include "machine/program_exit.h"
#include "presentation/pcx_loader.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;
using presentation_test::Bytes;
using presentation_test::EncodeRuns;
using presentation_test::MakePcx;

class LoadPcxTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(picture_, 0xEE, sizeof picture_); }

  Bytes Picture() const { return Bytes(picture_, picture_ + kPictureBytes); }
  Bytes DacNow() { return Bytes(machine_->vga().Dac().begin(), machine_->vga().Dac().end()); }

  // Loads a file expected to end the program; returns the exit code.
  int LoadExpectingExit(const char* name) {
    try {
      LoadPcx(name, picture_);
    } catch (const machine::ProgramExit& exit) {
      return exit.code();
    }
    ADD_FAILURE() << "LoadPcx returned";
    return -1;
  }

  BoundMachine machine_;
  uint8_t picture_[kPictureBytes];
};

TEST_F(LoadPcxTest, RunCodesFormOneStreamThatStopsAtTheLastPixel) {
  // 0xC0 takes the byte after it and writes nothing; 0xBF is a plain pixel; 0xFF a run of 63.
  Bytes data = {0xC0, 0x55, 0xBF, 0xFF, 0x33, 0x07};
  Bytes expected = {0xBF};
  expected.insert(expected.end(), 63, 0x33);
  expected.push_back(0x07);
  // A run across the end of the first scan line (pixels 318..322).
  while (expected.size() < 318) {
    data.push_back(0x11);
    expected.push_back(0x11);
  }
  data.insert(data.end(), {0xC5, 0xC8});
  expected.insert(expected.end(), 5, 0xC8);
  while (expected.size() + 63 <= kPictureBytes) {
    data.insert(data.end(), {0xFF, 0x21});
    expected.insert(expected.end(), 63, 0x21);
  }
  // The last run would pass the 64000th pixel; then bytes that are never decoded.
  data.insert(data.end(), {0xFF, 0x42, 0x01, 0x02, 0x03});
  expected.resize(kPictureBytes, 0x42);
  machine_.WriteFile("runs.pcx", MakePcx(data, {}));

  LoadPcx("runs.pcx", picture_);
  EXPECT_EQ(Picture(), expected);
}

TEST_F(LoadPcxTest, CompressedDataThatEndsEarlyLeavesTheRestBlack) {
  // Three pixels of 9, one of 5, then a run whose value byte is missing.
  Bytes expected(kPictureBytes, 0);
  expected[0] = expected[1] = expected[2] = 0x09;
  expected[3] = 0x05;
  for (const auto& [data, pixels] : {std::pair{Bytes{0xC3, 0x09, 0x05, 0xC4}, expected},
                                     std::pair{Bytes{}, Bytes(kPictureBytes, 0)}}) {
    machine_.WriteFile("short.pcx", MakePcx(data, {}));
    std::memset(picture_, 0xEE, sizeof picture_);
    LoadPcx("short.pcx", picture_);
    EXPECT_EQ(Picture(), pixels) << data.size() << " compressed bytes";
  }
}

TEST_F(LoadPcxTest, PaletteBecomesSixBitAndReachesTheDac) {
  Bytes palette8(768);
  for (int k = 0; k < 768; ++k) palette8[k] = static_cast<uint8_t>(k * 37);
  palette8[0] = 255;  // colour 0 is converted like every other
  palette8[1] = 4;
  palette8[2] = 3;
  machine_.WriteFile("pal.pcx", MakePcx({0xFF, 0x00}, palette8));
  machine_->vga().SetMode(0x13);
  LoadPcx("pal.pcx", picture_);
  EXPECT_EQ(palette[0], 63);
  EXPECT_EQ(palette[1], 1);
  EXPECT_EQ(palette[2], 0);
  for (int k = 3; k < 768; ++k) ASSERT_EQ(palette[k], palette8[k] >> 2) << k;
  EXPECT_EQ(DacNow(), Bytes(palette, palette + 768));
}

TEST_F(LoadPcxTest, LoadingTwiceGivesTheSameResult) {
  Bytes pixels(kPictureBytes);
  for (int o = 0; o < kPictureBytes; ++o)
    pixels[o] = static_cast<uint8_t>((o / 320) ^ (o % 320 / 5));
  Bytes palette8(768);
  for (int k = 0; k < 768; ++k) palette8[k] = static_cast<uint8_t>(255 - k);
  machine_.WriteFile("twice.pcx", MakePcx(EncodeRuns(pixels), palette8));
  LoadPcx("twice.pcx", picture_);
  EXPECT_EQ(Picture(), pixels);
  const Bytes firstPalette(palette, palette + 768);
  std::memset(picture_, 0x5A, sizeof picture_);
  LoadPcx("twice.pcx", picture_);
  EXPECT_EQ(Picture(), pixels);
  EXPECT_EQ(Bytes(palette, palette + 768), firstPalette);
  EXPECT_EQ(DacNow(), firstPalette);
  // Nothing is left behind: the file buffer is returned and the file closed.
  EXPECT_EQ(machine_->heap().BlocksInUse(), 0u);
  EXPECT_EQ(machine_->files().OpenCount(), 0);
}

TEST_F(LoadPcxTest, FilesTooShortOrMissingEndWithTheRunTimeError) {
  machine_.WriteFile("tiny.pcx", Bytes(896, 0));
  EXPECT_EQ(LoadExpectingExit("tiny.pcx"), 100);
  EXPECT_NE(machine_->console().Bytes().find("Runtime error 100"), std::string::npos)
      << machine_->console().Bytes();
  EXPECT_EQ(LoadExpectingExit("absent.pcx"), 2);
}

// Pictures written by other programs' PCX encoders, checked against ImageMagick's own decode.
class ForeignPcxTest : public LoadPcxTest {
 protected:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

  static Bytes ReferenceRgb(const std::filesystem::path& file) {
    const std::string command = "convert '" + file.string() + "' -depth 8 rgb:- 2>/dev/null";
    Bytes rgb;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      uint8_t chunk[4096];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        rgb.insert(rgb.end(), chunk, chunk + got);
      pclose(pipe);
    }
    return rgb;
  }

  // Loads the file and checks the pixels against ImageMagick's decode and the palette against
  // the file's last 768 bytes. With sameColours, ImageMagick's colours must equal the palette;
  // otherwise only that equal indexes have equal colours (it takes some files' palette from
  // where its own decode ends, not from the end of the file).
  void ExpectMatchesReference(const std::filesystem::path& file, bool sameColours) {
    SCOPED_TRACE(file.string());
    const Bytes rgb = ReferenceRgb(file);
    ASSERT_EQ(rgb.size(), 3u * kPictureBytes);
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 897u);
    std::filesystem::copy_file(file, machine_.DataDir() / "foreign.pcx",
                               std::filesystem::copy_options::overwrite_existing);
    LoadPcx("foreign.pcx", picture_);
    for (int k = 0; k < 768; ++k) ASSERT_EQ(palette[k], bytes[bytes.size() - 768 + k] >> 2) << k;
    EXPECT_EQ(DacNow(), Bytes(palette, palette + 768));
    int firstPixelOf[256];
    std::fill_n(firstPixelOf, 256, -1);
    for (int o = 0; o < kPictureBytes; ++o) {
      const uint8_t index = picture_[o];
      if (firstPixelOf[index] < 0) firstPixelOf[index] = o;
      for (int c = 0; c < 3; ++c) {
        if (sameColours) {
          ASSERT_EQ(palette[index * 3 + c], rgb[o * 3 + c] >> 2) << "pixel " << o;
        } else {
          ASSERT_EQ(rgb[firstPixelOf[index] * 3 + c], rgb[o * 3 + c]) << "pixel " << o;
        }
      }
    }
  }
};

TEST_F(ForeignPcxTest, PicturesFromImageMagickAndNetpbm) {
  if (!Run("convert -version >/dev/null 2>&1")) GTEST_SKIP() << "ImageMagick not installed";
  const std::filesystem::path dir = machine_.DataDir() / "made";
  std::filesystem::create_directory(dir);
  const std::string d = dir.string();
  // A noisy picture (its PCX is larger than 64 KB) and a smooth one.
  ASSERT_TRUE(Run("convert -size 320x200 -seed 7 plasma:fractal -colors 256 -type Palette '" + d +
                  "/plasma.pcx'"));
  ASSERT_TRUE(Run("convert -size 320x200 gradient:navy-orange -colors 256 -type Palette '" + d +
                  "/gradient.pcx'"));
  ExpectMatchesReference(dir / "plasma.pcx", true);
  ExpectMatchesReference(dir / "gradient.pcx", true);
  if (Run("command -v ppmtopcx >/dev/null 2>&1")) {
    ASSERT_TRUE(Run("convert '" + d + "/plasma.pcx' ppm:- | ppmtopcx -8bit > '" + d +
                    "/netpbm.pcx' 2>/dev/null"));
    ExpectMatchesReference(dir / "netpbm.pcx", true);
  }
}

TEST_F(ForeignPcxTest, CorpusPictures) {
  if (!Run("convert -version >/dev/null 2>&1")) GTEST_SKIP() << "ImageMagick not installed";
  const std::filesystem::path dir = std::filesystem::path(VESKA_CORPUS_DIR) / "pictures";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing from the checkout";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pcx") continue;
    ExpectMatchesReference(entry.path(), false);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace veska
