// Writes an RGB picture to a PNG file.
#pragma once
#include <filesystem>

#include "host/rgb_image.h"

namespace host {

// Throws std::runtime_error naming the file on failure.
// Writes to path; messages name `name` (the file's own name when path is a staged one).
void WritePng(const std::filesystem::path& path, const RgbImage& image,
              const std::filesystem::path& name = {});

}  // namespace host
