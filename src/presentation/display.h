// The display the presentation draws on: the two BIOS modes it uses, the screen and picture
// sizes of mode 13h, and the VGA DAC ports the palette goes through.
#pragma once
#include <cstdint>

namespace veska {

constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t kTextMode = 3;         // 80 x 25 colour text

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint16_t kPictureBytes = 64000;  // 320 x 200 palette indexes, 320 a row
static_assert(kPictureBytes == kScreenWidth * kScreenHeight);

constexpr uint16_t kPaletteBytes = 768;  // 256 colours x (red, green, blue)
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

}  // namespace veska
