// The scene: a setting sun over mountain ridges and a gridded plain that mirrors it.
#pragma once
#include "indexed_picture.h"

namespace assetgen {

IndexedPicture DrawScene();

}  // namespace assetgen
