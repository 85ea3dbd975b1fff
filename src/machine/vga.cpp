#include "machine/vga.h"

#include <algorithm>

namespace machine {
namespace {

Palette6 MakeDefaultPalette() {
  Palette6 p{};
  auto set = [&p](int index, int r, int g, int b) {
    p[index * 3 + 0] = static_cast<uint8_t>(r);
    p[index * 3 + 1] = static_cast<uint8_t>(g);
    p[index * 3 + 2] = static_cast<uint8_t>(b);
  };
  // 0..15: the sixteen text colours.
  static constexpr uint8_t kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) set(i, kText[i][0], kText[i][1], kText[i][2]);
  // 16..31: a grey ramp.
  static constexpr uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // 32..247: nine 24-colour hue wheels (three intensities x three saturations); each wheel
  // runs blue, magenta, red, yellow, green, cyan, back towards blue over five levels.
  static constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // The level each sixth of a wheel gives red, green and blue: the wheel's lowest or highest,
  // or one rising or falling through the sixth.
  enum Level { kLo, kHi, kUp, kDown };
  static constexpr Level kSixths[6][3] = {
      {kUp, kLo, kHi},    // blue -> magenta
      {kHi, kLo, kDown},  // magenta -> red
      {kHi, kUp, kLo},    // red -> yellow
      {kDown, kHi, kLo},  // yellow -> green
      {kLo, kHi, kUp},    // green -> cyan
      {kLo, kDown, kHi},  // cyan -> blue
  };
  int index = 32;
  for (const auto& a : kLevels) {
    for (int step = 0; step < 24; ++step) {
      const Level* sixth = kSixths[step / 4];
      const int k = step % 4;
      const int level[4] = {a[0], a[4], a[k], a[4 - k]};  // by Level
      set(index, level[sixth[0]], level[sixth[1]], level[sixth[2]]);
      ++index;
    }
  }
  // 248..255 stay black.
  return p;
}

}  // namespace

const Palette6& DefaultVgaPalette() {
  static const Palette6 palette = MakeDefaultPalette();
  return palette;
}

Vga::Vga() : frame_(new uint8_t[kFrameMemoryBytes]()) {
  dac_ = DefaultVgaPalette();
}

void Vga::Attach(PortBus& bus) {
  bus.Claim(kDacReadIndexPort, kDacDataPort, this);
  bus.Claim(kInputStatusPort, kInputStatusPort, this);
}

void Vga::SetMode(uint8_t mode) {
  mode_ = mode;
  if (mode == 0x13) std::fill_n(frame_.get(), kFrameMemoryBytes, uint8_t{0});
  dac_ = DefaultVgaPalette();
  writeIndex_ = writeComponent_ = readIndex_ = readComponent_ = 0;
  reading_ = false;
}

PaletteRgb Vga::PaletteAsRgb() const {
  PaletteRgb rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = Dac6To8(dac_[i]);
  return rgb;
}

void Vga::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacWriteIndexPort:
      writeIndex_ = value;
      writeComponent_ = 0;
      reading_ = false;
      break;
    case kDacReadIndexPort:
      readIndex_ = value;
      readComponent_ = 0;
      reading_ = true;
      break;
    case kDacDataPort:
      dac_[writeIndex_ * 3 + writeComponent_] = value & 0x3F;
      if (++writeComponent_ == 3) {
        writeComponent_ = 0;
        ++writeIndex_;  // wraps after colour 255
      }
      break;
    default:
      break;
  }
}

uint8_t Vga::In8(uint16_t port) {
  switch (port) {
    case kDacWriteIndexPort:
      return writeIndex_;
    case kDacReadIndexPort:
      return reading_ ? 0x03 : 0x00;
    case kDacDataPort: {
      const uint8_t v = dac_[readIndex_ * 3 + readComponent_];
      if (++readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
      }
      return v;
    }
    case kInputStatusPort:
      // Alternates retrace and display so that any wait for either ends.
      status_ ^= 0x09;
      return status_;
    default:
      return 0xFF;
  }
}

}  // namespace machine
