// The BIOS video service and the VGA frame memory window.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr std::size_t kFrameMemoryBytes = 65536;  // segment 0xA000, 64000 visible in mode 13h

// INT 10h, AH = 0: set video mode (0x13 or 3); clears the screen.
void BiosSetVideoMode(uint8_t mode);

// The 65536-byte window at segment 0xA000. The pointer stays valid for the whole run.
uint8_t* FrameMemory();

}  // namespace platform
