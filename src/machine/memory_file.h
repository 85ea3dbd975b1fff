// A file held in the program's memory, which the DOS file layer can serve in place of a host
// directory (the presentation's bundled pictures and song).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace machine {

struct MemoryFile {
  std::string_view name;  // a plain DOS name, matched without regard to case
  std::span<const uint8_t> bytes;
};

}  // namespace machine
