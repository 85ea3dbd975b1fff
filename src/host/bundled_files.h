// The presentation's own pictures and song (assets/), built into the program, and the rule
// that puts them in the emulated DOS directory when no data directory was asked for; the
// window's icon.
#pragma once
#include <filesystem>
#include <span>

#include "machine/machine.h"
#include "machine/memory_file.h"

namespace host {

// veska.dll, veska.ini and veska.wav, byte for byte as in assets/ (written at build time).
std::span<const machine::MemoryFile> BundledFiles();

// The window's icon, veska-icon.rgba: kIconSize x kIconSize pixels of 8-bit RGBA, rows from the
// top, as the asset generator draws it (built into the window part only).
std::span<const machine::MemoryFile> WindowIconFiles();
inline constexpr int kIconSize = 128;

// The DOS directory of a presentation run: dataDir, or the bundled files when it is empty.
inline void UsePresentationFiles(machine::MachineConfig& config,
                                 const std::filesystem::path& dataDir) {
  config.dataDir = dataDir;
  config.memoryFiles = dataDir.empty() ? BundledFiles() : std::span<const machine::MemoryFile>{};
}

}  // namespace host
