/*
 * The picture goes through libpng's simplified interface into a stdio stream, with creation,
 * writing, flushing and closing each checked, so a normal return means that none of them reported
 * an error.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace host {

void WritePng(const std::filesystem::path& path, const RgbImage& image,
              const std::filesystem::path& name) {
  const std::string shown = (name.empty() ? path : name).string();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error(shown + ": cannot create PNG file: " + std::strerror(errno));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The stride of width * 3 means rows lie packed without padding. On failure libpng has released
  // its own state and left the reason in message.
  if (!png_image_write_to_stdio(&png, file.get(), 0, image.rgb.data(), image.width * 3, nullptr)) {
    throw std::runtime_error(shown + ": cannot write PNG: " + png.message);
  }
  png_image_free(&png);
  if (std::fflush(file.get()) != 0) {
    throw std::runtime_error(shown + ": write failed: " + std::strerror(errno));
  }
  // Release gives up ownership first, so the file is closed once and the result of closing can be
  // checked; on the earlier throws the owner closes it.
  if (std::fclose(file.release()) != 0) {
    throw std::runtime_error(shown + ": write failed: " + std::strerror(errno));
  }
}

}  // namespace host
