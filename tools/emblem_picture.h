// The emblem: a striped sun inside a ring behind a chrome wordmark, on a black background.
#pragma once
#include <cstdint>
#include <vector>

#include "indexed_picture.h"

namespace assetgen {

IndexedPicture DrawEmblem();

// The program's icon: the emblem's striped sun in its ring, size x size RGBA pixels (four
// bytes each, rows from the top), transparent around the ring and in the sun's gaps.
std::vector<uint8_t> DrawEmblemIcon(int size);

}  // namespace assetgen
