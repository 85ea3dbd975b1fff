// PNG encoding of an 8-bit RGBA image, uncompressed (stored deflate blocks): small images only,
// with nothing but this program needed to write them.
#pragma once
#include <cstdint>
#include <vector>

namespace assetgen {

// rgba holds width * height pixels, four bytes each, rows from the top.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace assetgen
