#include "platform/files.h"

#include "machine/dos_files.h"
#include "platform/bound_machine.h"
#include "platform/dos_errors.h"
#include "platform/exit.h"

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

// The run time's rule, not the DOS call's: a read that comes up short is a read past the end
// of the file (what arrived stays in the buffer).
void FileRead(FileHandle file, void* buffer, uint32_t count) {
  machine::DosFiles& files = M().files();
  if (files.Read(file, buffer, count) != count)
    RuntimeError(kDosReadError, files.Name(file).c_str());
}

uint32_t FileReadSome(FileHandle file, void* buffer, uint32_t count) {
  return M().files().Read(file, buffer, count);
}

void FileClose(FileHandle file) {
  M().files().Close(file);
}

}  // namespace platform
