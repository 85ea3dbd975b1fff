#include "platform/files.h"

#include "machine/dos_files.h"
#include "platform/bound_machine.h"

namespace platform {

FileHandle FileOpen(const char* name) {
  return M().files().Open(name);
}

uint32_t FileSize(FileHandle file) {
  return M().files().Size(file);
}

void FileSeek(FileHandle file, uint32_t offset) {
  M().files().Seek(file, offset);
}

void FileRead(FileHandle file, void* buffer, uint32_t count) {
  M().files().Read(file, buffer, count);
}

uint32_t FileReadSome(FileHandle file, void* buffer, uint32_t count) {
  return M().files().ReadSome(file, buffer, count);
}

void FileClose(FileHandle file) {
  M().files().Close(file);
}

}  // namespace platform
