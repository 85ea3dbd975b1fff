// Every screen effect against a plain pixel-by-pixel model of it, over the whole 65536-byte
// window (hidden bytes included) from noisy frame memory and a noisy picture with transparent
// holes, for a table of clocks, levels and song rows: the drawing code may be as clever as it
// likes, but each frame it leaves must be the model's, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "bound_machine.h"
#include "player/player_state.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;
using Window = std::vector<uint8_t>;  // 65536 bytes, indexed by a wrapping 16-bit offset

// The models: one pixel at a time, every offset reduced to 16 bits where it is formed.
namespace model {

int16_t Wave(const int16_t* table, int index) {
  return table[static_cast<uint16_t>(index) % kWaveLast];
}

void PlasmaPixel(Window& frame, uint16_t time, uint16_t x, uint16_t y) {
  const int w = Wave(cosineTable, x + time);
  const int colour = time + Wave(sineTable, time + w) + Wave(sineTable, y + time + w);
  const uint16_t o = static_cast<uint16_t>(y * 640 + x);
  frame[o] = static_cast<uint8_t>(colour);
  frame[static_cast<uint16_t>(o + 321)] = static_cast<uint8_t>(frame[o] + 1);
}

void Plasma(Window& frame, const uint8_t* picture, uint16_t time, int mask) {
  for (uint16_t y = 0; y < 100; ++y) {
    for (uint16_t x = 0; x < 320; ++x) {
      // mask: -1 everywhere, 1 where the picture's even row is non-zero, 0 where it is zero.
      if (mask < 0 || (picture[y * 640 + x] != 0) == (mask == 1)) PlasmaPixel(frame, time, x, y);
    }
  }
}

void Overlay(Window& frame, const uint8_t* picture) {
  for (int o = 0; o < 64000; ++o) {
    if (picture[o] != 0) frame[o] = picture[o];
  }
}

void Melt(Window& frame, uint8_t songRow) {
  const uint16_t d = stepTable[songRow > 200 ? 200 : songRow];
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) {
      const uint16_t o = static_cast<uint16_t>(y * 320 + x);
      const uint16_t sum = static_cast<uint16_t>(d + frame[static_cast<uint16_t>(o + 1)] +
                                                 frame[static_cast<uint16_t>(o - 1)] - y);
      frame[o] = static_cast<uint8_t>(sum >> 2);
    }
  }
}

// Returns the line buffer as the zoom leaves it (kLineBytes + 320 bytes).
Window Zoom(Window& frame, const uint8_t* picture, const Window& lineAtStart, uint16_t level,
            uint16_t time) {
  Window line = lineAtStart;
  if (level > 200) level = 200;
  std::fill_n(line.begin(), 320, 0);
  const uint16_t step = stepTable[level];
  const uint8_t margin = centreTable[level];
  const uint16_t shift = static_cast<uint16_t>(2 * time);
  auto copy = [&](uint16_t destRow, uint16_t sourceOffset) {
    if (sourceOffset > 640) sourceOffset = 0;
    const uint16_t dest = static_cast<uint16_t>((destRow + 1) * 320 + margin);
    for (uint16_t k = 0; k < 320; ++k)
      frame[static_cast<uint16_t>(dest + k)] = line[sourceOffset + k];
  };
  uint16_t v = 0;
  uint16_t count = 0;
  while ((v >> 7) < 199) {
    const uint16_t blendRow = static_cast<uint16_t>(count - shift);
    uint16_t u = 0;
    uint16_t i = 0;
    while ((u >> 7) < 320) {
      const uint8_t s = frame[static_cast<uint16_t>(blendRow * 320 + i)];
      const uint8_t p = picture[(v >> 7) * 320 + (u >> 7)];
      line[i] = static_cast<uint8_t>((s + p) >> 1);
      u = static_cast<uint16_t>(u + step);
      ++i;
    }
    if (blendRow < 199) copy(blendRow, static_cast<uint16_t>(i - 318) >> 2);
    const uint16_t nextRow = static_cast<uint16_t>(count + 1 - shift);
    if (nextRow < 199) copy(nextRow, static_cast<uint16_t>(i - 320) >> 2);
    count = static_cast<uint16_t>(count + 2);
    v = static_cast<uint16_t>(v + step);
  }
  return line;
}

}  // namespace model

class EffectsReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillStepTable();
    FillCentreTable();
    FillWaveTables();
    pictureBuffer = picture_.data();
  }
  void TearDown() override {
    std::memset(lineBuffer, 0, sizeof lineBuffer);
    pictureBuffer = nullptr;
    row = 0;
  }

  // Noise in the frame memory, and a picture of noise with about a third of it colour 0 in
  // runs and single pixels, so that masks and transparency change along every row.
  Window Scramble(uint32_t seed) {
    std::mt19937 random(seed);
    Window frame(platform::kFrameMemoryBytes);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
    for (std::size_t o = 0; o < picture_.size(); ++o) {
      const uint32_t r = random();
      const bool hole = (r & 3) == 0 || ((o / 23) % 3 == 0 && (r & 4));
      picture_[o] = hole ? 0 : static_cast<uint8_t>(1 + (r >> 8) % 255);
    }
    std::memcpy(machine_.Frame(), frame.data(), frame.size());
    return frame;
  }

  void ExpectFrame(const Window& expected) {
    const uint8_t* frame = machine_.Frame();
    for (std::size_t o = 0; o < expected.size(); ++o) {
      ASSERT_EQ(frame[o], expected[o])
          << "offset " << o << " (row " << o / 320 << ", column " << o % 320 << ")";
    }
  }

  BoundMachine machine_;
  std::array<uint8_t, kPictureBytes> picture_{};
};

// The clocks the plasma phases hand over (255..507), their limit 511, and clocks outside that
// range which reach the tables' wrap-around.
constexpr uint16_t kPlasmaTimes[] = {255, 256, 300, 383, 507, 511, 0, 31, 700, 1000, 40000, 65535};

TEST_F(EffectsReferenceTest, PlasmaFullAndMasked) {
  for (uint16_t time : kPlasmaTimes) {
    for (int mask : {-1, 1, 0}) {
      SCOPED_TRACE(testing::Message() << "time " << time << " mask " << mask);
      Window expected = Scramble(time * 3u + static_cast<uint32_t>(mask + 1));
      model::Plasma(expected, picture_.data(), time, mask);
      effectTime = time;
      if (mask < 0) {
        DrawPlasma();
      } else {
        DrawMaskedPlasma(mask == 1);
      }
      ExpectFrame(expected);
      EXPECT_EQ(effectTime, time);
    }
  }
}

TEST_F(EffectsReferenceTest, PlasmaFromWaveTablesThatDoNotRepeat) {
  // Columns 128 apart normally match; here one cosine entry breaks that, and a table filled
  // afresh must not be drawn with colours from the old one.
  effectTime = 300;
  DrawPlasma();
  cosineTable[(300 + 200) % kWaveLast] = 9;
  ForgetPlasmaColours();
  Window expected = Scramble(5);
  model::Plasma(expected, picture_.data(), 300, -1);
  DrawPlasma();
  ExpectFrame(expected);
  FillWaveTables();
  expected = Scramble(6);
  model::Plasma(expected, picture_.data(), 300, -1);
  DrawPlasma();
  ExpectFrame(expected);
}

TEST_F(EffectsReferenceTest, SinglePlasmaPixels) {
  Window expected = Scramble(7);
  struct Case {
    uint16_t time, x, y;
  };
  for (const Case& c : {Case{255, 0, 0}, Case{300, 319, 99}, Case{507, 160, 50},
                        Case{65535, 319, 0}, Case{1000, 1, 98}}) {
    model::PlasmaPixel(expected, c.time, c.x, c.y);
    effectTime = c.time;
    PlasmaPixel(c.x, c.y);
  }
  ExpectFrame(expected);
}

TEST_F(EffectsReferenceTest, OverlayPicture) {
  Window expected = Scramble(11);
  model::Overlay(expected, picture_.data());
  OverlayPicture();
  ExpectFrame(expected);
}

TEST_F(EffectsReferenceTest, MeltFrame) {
  // Rows of the melt phase, row 0 (taken as 1), and rows past the step table's end.
  for (uint8_t songRow : {0, 1, 2, 17, 60, 63, 200, 201, 255}) {
    SCOPED_TRACE(testing::Message() << "row " << int{songRow});
    Window expected = Scramble(songRow + 100u);
    // Twice: the second pass starts from a frame the first one melted.
    for (int pass = 0; pass < 2; ++pass) {
      model::Melt(expected, songRow);
      row = songRow;
      MeltFrame();
      ExpectFrame(expected);
    }
  }
}

TEST_F(EffectsReferenceTest, ZoomBlend) {
  struct Case {
    uint16_t level, time;
  };
  // The zoom phases' pairs (level = 2 * time), lines shorter than, equal to and longer than
  // the screen, shifts that push every line off the top, and levels above the table's end.
  for (const Case& c :
       {Case{0, 0}, Case{2, 1}, Case{36, 18}, Case{98, 49}, Case{100, 50}, Case{126, 63},
        Case{100, 0}, Case{101, 3}, Case{150, 20}, Case{199, 0}, Case{200, 7}, Case{250, 10},
        Case{65535, 1}, Case{1, 0}, Case{57, 100}, Case{120, 200}, Case{64, 40000}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " time " << c.time);
    Window expected = Scramble(c.level * 131u + c.time);
    // Noise in the line from earlier frames; the 320 bytes past it stay 0, as they always do.
    Window line(kLineBytes + kScreenWidth, 0);
    std::mt19937 random(c.time);
    for (int k = 0; k < kLineBytes; ++k) line[k] = static_cast<uint8_t>(random());
    std::memcpy(lineBuffer, line.data(), line.size());
    const Window expectedLine = model::Zoom(expected, picture_.data(), line, c.level, c.time);
    effectTime = c.time;
    ZoomBlend(c.level);
    ExpectFrame(expected);
    for (std::size_t k = 0; k < expectedLine.size(); ++k)
      ASSERT_EQ(lineBuffer[k], expectedLine[k]) << k;
  }
}

TEST_F(EffectsReferenceTest, CopyLine) {
  struct Case {
    uint16_t row, column, offset;
  };
  // Plain, wrapping past the window's end, from the line's tail, and an offset taken as 0.
  for (const Case& c : {Case{10, 5, 0}, Case{198, 200, 100}, Case{203, 0, 640}, Case{0, 0, 641},
                        Case{65535, 319, 320}}) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.column << " " << c.offset);
    Window expected = Scramble(c.row + c.offset);
    for (int k = 0; k < kLineBytes; ++k) lineBuffer[k] = static_cast<uint8_t>(1 + k % 255);
    const uint16_t from = c.offset > 640 ? 0 : c.offset;
    const uint16_t dest = static_cast<uint16_t>((c.row + 1) * 320 + c.column);
    for (uint16_t k = 0; k < 320; ++k)
      expected[static_cast<uint16_t>(dest + k)] = lineBuffer[from + k];
    CopyLine(c.row, c.column, c.offset);
    ExpectFrame(expected);
  }
}

}  // namespace
}  // namespace veska
