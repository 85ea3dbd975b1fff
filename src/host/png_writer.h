// Writes an RGB picture to a PNG file.
#pragma once
#include <filesystem>

#include "host/rgb_image.h"

namespace host {

// Throws std::runtime_error naming the file on failure.
void WritePng(const std::filesystem::path& path, const RgbImage& image);

}  // namespace host
