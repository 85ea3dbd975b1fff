// Writing an 8-bit RGB image as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace contact_sheet {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, rows top first
};

// Returns an error text, empty on success.
std::string WritePng(const std::string& path, const RgbImage& image);

}  // namespace contact_sheet
