/*
 * Sorts file names by extension alone, without opening the file; both tests compare exact
 * lower-case strings.
 */
#include "host/file_extension.h"

#include <cctype>

namespace host {

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Without the cast, a byte above 0x7F could reach tolower as a negative number, which is
  // undefined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsAudioFileName(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".wav" || ext == ".flac";
}

bool IsVideoFileName(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".mkv" || ext == ".mp4";
}

}  // namespace host
