// The bundled content under assets/ and a fresh emulated PC whose DOS directory is assets/.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/binding.h"

namespace assets_test {

using Bytes = std::vector<uint8_t>;

inline std::filesystem::path AssetsDir() {
  return std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
}

// A file that can't be opened yields an empty vector, not an error, so a caller that compares two
// files must also check that they aren't empty.
inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order matters: the built-in files are compared with this list position by position.
inline constexpr const char* kBundledNames[] = {"veska.dll", "veska.ini", "veska.wav"};

class AssetsMachine {
 public:
  AssetsMachine() {
    machine::MachineConfig config;
    config.dataDir = AssetsDir();
    machine_ = std::make_unique<machine::Machine>(config);
    // The binding is shared by the whole program, so keep one AssetsMachine alive at a time.
    platform::BindMachine(machine_.get());
  }
  // Unbinds before machine_ is destroyed, as members outlive the destructor's body.
  ~AssetsMachine() { platform::BindMachine(nullptr); }
  AssetsMachine(const AssetsMachine&) = delete;
  AssetsMachine& operator=(const AssetsMachine&) = delete;

  machine::Machine* operator->() { return machine_.get(); }

 private:
  std::unique_ptr<machine::Machine> machine_;
};

}  // namespace assets_test
