// The bundled song as the bytes of an S3M module.
#pragma once
#include <cstdint>
#include <vector>

namespace assetgen {

std::vector<uint8_t> ComposeSong();

}  // namespace assetgen
