// The emblem: a striped sun inside a ring behind a chrome wordmark, on a black background.
#pragma once
#include "indexed_picture.h"

namespace assetgen {

IndexedPicture DrawEmblem();

}  // namespace assetgen
