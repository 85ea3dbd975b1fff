#include "pcx_writer.h"

#include <cstddef>

namespace assetgen {
namespace {

void PutU16(std::vector<uint8_t>& out, std::size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line) {
  int x = 0;
  while (x < kPictureWidth) {
    const uint8_t value = line[x];
    int run = 1;
    while (x + run < kPictureWidth && run < 63 && line[x + run] == value) ++run;
    // A lone byte below 0xC0 stands for itself; everything else needs a count byte.
    if (run > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcx(const IndexedPicture& picture) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version: 256-colour palette at the end
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel and plane
  PutU16(out, 8, kPictureWidth - 1);
  PutU16(out, 10, kPictureHeight - 1);
  PutU16(out, 12, 320);  // horizontal resolution (dpi field)
  PutU16(out, 14, 200);
  out[65] = 1;  // planes
  PutU16(out, 66, kPictureWidth);
  PutU16(out, 68, 1);  // palette holds colours
  for (int y = 0; y < kPictureHeight; ++y) EncodeLine(out, &picture.pixels[y * kPictureWidth]);
  out.push_back(0x0C);
  for (const Rgb& c : picture.palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

}  // namespace assetgen
