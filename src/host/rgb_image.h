// A picture as 8-bit RGB triples, row-major.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3

  // Nearest-neighbour enlargement by a whole factor.
  RgbImage ScaledBy(int factor) const;
};

}  // namespace host
