// The VGA: BIOS mode set (0x13 and text mode 3), the 65536-byte frame memory window at
// segment 0xA000 and the DAC palette (ports 0x3C7..0x3C9, 6-bit components).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace machine {

constexpr std::size_t kFrameMemoryBytes = 65536;
constexpr std::size_t kVisibleBytes = 64000;  // 320 x 200 in mode 13h
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

using Palette6 = std::array<uint8_t, 256 * 3>;  // r, g, b per colour, 0..63
using PaletteRgb = std::array<uint8_t, 256 * 3>;

// 6-bit DAC value to 8 bits, spreading 63 to 255.
constexpr uint8_t Dac6To8(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// The palette the BIOS loads when it sets mode 0x13.
const Palette6& DefaultVgaPalette();

class Vga : public PortDevice {
 public:
  static constexpr uint16_t kDacReadIndexPort = 0x3C7;   // the colour the reads start at
  static constexpr uint16_t kDacWriteIndexPort = 0x3C8;  // the colour the writes start at
  static constexpr uint16_t kDacDataPort = 0x3C9;        // red, green, blue, then the next
  static constexpr uint16_t kInputStatusPort = 0x3DA;    // retrace bits, toggling on each read

  Vga();
  void Attach(PortBus& bus);

  // INT 10h AH = 0. Under the device lock.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mode_; }

  uint8_t* FrameMemory() { return frame_.get(); }
  const uint8_t* FrameMemory() const { return frame_.get(); }
  const Palette6& Dac() const { return dac_; }
  // The DAC as 8-bit RGB.
  PaletteRgb PaletteAsRgb() const;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  std::unique_ptr<uint8_t[]> frame_;
  Palette6 dac_{};
  uint8_t mode_ = 3;
  uint8_t writeIndex_ = 0;
  uint8_t writeComponent_ = 0;
  uint8_t readIndex_ = 0;
  uint8_t readComponent_ = 0;
  bool reading_ = false;
  uint8_t status_ = 0;
};

}  // namespace machine
