// The parts as modules beside the program, loaded on first use. They are looked for only next
// to the program itself (and in ../lib/veska for an installed layout), never on a search path
// that the environment or the working directory could change.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/loadable_parts.h"

namespace host {

namespace {

std::filesystem::path ProgramDirectory() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) throw std::runtime_error("cannot find where the veska program lives");
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)))
      .parent_path();
}

const void* LoadPart(const char* what, const char* fileName, const char* entryName) {
  const std::filesystem::path dir = ProgramDirectory();
  const std::vector<std::filesystem::path> places = {dir / fileName,
                                                     dir / ".." / "lib" / "veska" / fileName};
  std::string reasons;
  for (const auto& path : places) {
    if (!std::filesystem::exists(path)) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      throw std::runtime_error(std::string("cannot load ") + what + ": " +
                               (error != nullptr ? error : path.string()));
    }
    using Entry = const PartEntry* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (entry == nullptr) {
      throw std::runtime_error(std::string("cannot load ") + what + ": " + path.string() +
                               " is not a veska module");
    }
    const PartEntry* e = entry();
    if (std::string(e->version) != VESKA_VERSION) {
      throw std::runtime_error(std::string("cannot load ") + what + ": " + path.string() +
                               " belongs to veska " + e->version + ", this is " + VESKA_VERSION);
    }
    // Kept loaded for the rest of the process.
    return e->part;
  }
  throw std::runtime_error(std::string("cannot load ") + what + ": " + fileName +
                           " is missing from " + dir.string());
}

}  // namespace

const WindowPart& WindowParts() {
  static const WindowPart* part = static_cast<const WindowPart*>(
      LoadPart("the window and sound support", "veska-window.so", "veska_window_part"));
  return *part;
}

const VideoPart& VideoParts() {
  static const VideoPart* part = static_cast<const VideoPart*>(
      LoadPart("the video file support", "veska-video.so", "veska_video_part"));
  return *part;
}

}  // namespace host
