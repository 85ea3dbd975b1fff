// The presentation's own pictures and song (assets/), built into the program, and the rule
// that puts them in the emulated DOS directory when no data directory was asked for.
#pragma once
#include <filesystem>
#include <span>

#include "machine/machine.h"
#include "machine/memory_file.h"

namespace host {

// veska.dll, veska.ini and veska.wav, byte for byte as in assets/ (written at build time).
std::span<const machine::MemoryFile> BundledFiles();

// The DOS directory of a presentation run: dataDir, or the bundled files when it is empty.
inline void UsePresentationFiles(machine::MachineConfig& config,
                                 const std::filesystem::path& dataDir) {
  config.dataDir = dataDir;
  config.memoryFiles = dataDir.empty() ? BundledFiles() : std::span<const machine::MemoryFile>{};
}

}  // namespace host
