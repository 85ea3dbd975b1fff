// DOS file access over a host directory that stands for the current directory, or over a set
// of files in memory when no directory is given. Names are plain DOS names matched
// case-insensitively in that directory (or set) only; a name that carries a
// path (separators, a drive, "..") is treated as a file that does not exist. Every failure ends
// the program with the DOS error number (report first): 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 100 disk read error, 103 file not open. A read that
// comes up short is no failure here (DOS reports the count); the run time decides what it means.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "machine/memory_file.h"

namespace machine {

class Console;

class DosFiles {
 public:
  static constexpr int kFirstHandle = 5;  // 0..4 are the standard devices
  static constexpr int kMaxOpen = 15;

  DosFiles(std::filesystem::path dataDir, Console& console)
      : DosFiles(std::move(dataDir), {}, console) {}
  // An empty dataDir means the current directory holds memoryFiles alone.
  DosFiles(std::filesystem::path dataDir, std::span<const MemoryFile> memoryFiles,
           Console& console);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  int16_t Open(const char* name);
  uint32_t Size(int16_t handle);
  void Seek(int16_t handle, uint32_t offset);
  // Up to count bytes; returns how many arrived (fewer at the end of the file).
  uint32_t Read(int16_t handle, void* buffer, uint32_t count);
  void Close(int16_t handle);
  // The name the handle was opened under, for the run time's error reports.
  const std::string& Name(int16_t handle);

  int OpenCount() const;
  const std::filesystem::path& DataDir() const { return dataDir_; }

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    const MemoryFile* memory = nullptr;
    uint32_t position = 0;  // in memory only; a host file keeps its own
    uint32_t size = 0;
    std::string name;
    bool IsOpen() const { return file != nullptr || memory != nullptr; }
  };
  OpenFile& Get(int16_t handle);
  OpenFile& FreeSlot(std::string_view name);
  int16_t HandleOf(const OpenFile& slot) const;
  int16_t OpenInMemory(std::string_view name);
  [[noreturn]] void Fail(int code, std::string_view name);

  std::filesystem::path dataDir_;
  std::span<const MemoryFile> memoryFiles_;
  Console& console_;
  std::array<OpenFile, kMaxOpen> open_{};
};

}  // namespace machine
