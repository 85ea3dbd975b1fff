// DOS file access over a host directory that stands for the current directory. Names are
// plain DOS names matched case-insensitively in that directory only; a name that carries a
// path (separators, a drive, "..") is treated as a file that does not exist. Every failure ends
// the program with the DOS error number (report first): 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 100 read past the end, 103 file not open.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace machine {

class Console;

class DosFiles {
 public:
  static constexpr int kFirstHandle = 5;  // 0..4 are the standard devices
  static constexpr int kMaxOpen = 15;

  DosFiles(std::filesystem::path dataDir, Console& console);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  int16_t Open(const char* name);
  uint32_t Size(int16_t handle);
  void Seek(int16_t handle, uint32_t offset);
  // Exactly count bytes, else error 100 (what arrived stays in the buffer).
  void Read(int16_t handle, void* buffer, uint32_t count);
  // Up to count bytes; returns how many arrived.
  uint32_t ReadSome(int16_t handle, void* buffer, uint32_t count);
  void Close(int16_t handle);

  int OpenCount() const;
  const std::filesystem::path& DataDir() const { return dataDir_; }

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    uint32_t size = 0;
    std::string name;
  };
  OpenFile& Get(int16_t handle);
  [[noreturn]] void Fail(int code, std::string_view name);

  std::filesystem::path dataDir_;
  Console& console_;
  std::array<OpenFile, kMaxOpen> open_{};
};

}  // namespace machine
