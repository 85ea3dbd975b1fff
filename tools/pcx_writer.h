// PCX version 5 encoding of an indexed picture: one 8-bit plane, run-length encoded per scan
// line, the 0x0C marker and the 768-byte palette at the end.
#pragma once
#include <cstdint>
#include <vector>

#include "indexed_picture.h"

namespace assetgen {

std::vector<uint8_t> EncodePcx(const IndexedPicture& picture);

}  // namespace assetgen
