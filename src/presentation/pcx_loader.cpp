// The display mode switch and the PCX pictures: decoding one into a 64000-byte buffer and
// sending its palette to the DAC.
#include "presentation/pcx_loader.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_errors.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/port_io.h"
#include "platform/video.h"
#include "presentation/display.h"

namespace veska {

void SetVideoMode(uint8_t mode) {
  platform::BiosSetVideoMode(mode);
}

uint8_t pcxHeader[kPcxHeaderBytes];
uint8_t palette[kPaletteBytes];

namespace {

// Header, palette marker and palette around the compressed pixels.
constexpr uint32_t kFrameBytes = kPcxHeaderBytes + 1 + kPaletteBytes;

// One run-length stream for the whole picture, not reset at scan-line ends. The output stops
// at exactly 64000 bytes, even inside a run; compressed bytes missing at the end read as 0.
void DecodePixels(const uint8_t* data, uint32_t dataBytes, uint8_t* destination) {
  uint32_t in = 0;
  uint32_t out = 0;
  auto next = [&]() -> uint8_t { return in < dataBytes ? data[in++] : 0; };
  while (out < kPictureBytes) {
    if (in >= dataBytes) {
      std::memset(destination + out, 0, kPictureBytes - out);
      break;
    }
    const uint8_t b = next();
    if ((b & 0xC0) == 0xC0) {
      const uint8_t value = next();
      const uint32_t count = std::min<uint32_t>(b & 0x3F, kPictureBytes - out);
      std::memset(destination + out, value, count);
      out += count;
    } else {
      destination[out++] = b;
    }
  }
}

void SendPaletteToDac() {
  platform::OutPort8(kDacWriteIndexPort, 0);
  for (uint16_t k = 0; k < kPaletteBytes; ++k) platform::OutPort8(kDacDataPort, palette[k]);
}

}  // namespace

void LoadPcx(const char* fileName, uint8_t* destination) {
  const platform::FileHandle file = platform::FileOpen(fileName);
  const uint32_t size = platform::FileSize(file);
  auto* block = static_cast<uint8_t*>(platform::HeapTake(size));
  platform::FileReadSome(file, pcxHeader, kPcxHeaderBytes);
  // The compressed stretch is everything but header, marker and palette; a file too short to
  // hold those three cannot deliver it.
  if (size < kFrameBytes) platform::RuntimeError(platform::kDosReadError, fileName);
  const uint32_t dataBytes = size - kFrameBytes;
  platform::FileRead(file, block, dataBytes);
  DecodePixels(block, dataBytes, destination);
  uint8_t marker = 0;
  platform::FileReadSome(file, &marker, 1);
  platform::FileReadSome(file, palette, kPaletteBytes);
  for (uint8_t& component : palette) component = static_cast<uint8_t>(component >> 2);
  SendPaletteToDac();
  platform::HeapReturn(block, size);
  platform::FileClose(file);
}

}  // namespace veska
