// DOS file access. Every failure ends the program with the DOS error number (run-time error
// report first), as the Turbo Pascal run time did: 2 file not found, 3 path not found,
// 5 access denied, 100 read past end of file, 103 file not open.
#pragma once
#include <cstdint>

namespace platform {

using FileHandle = int16_t;

// Opens a file of the current (data) directory for reading. The name is a plain DOS name;
// it is matched case-insensitively and can never reach outside that directory.
FileHandle FileOpen(const char* name);
uint32_t FileSize(FileHandle file);
void FileSeek(FileHandle file, uint32_t offset);
// Reads exactly count bytes; fewer ends the program with error 100.
void FileRead(FileHandle file, void* buffer, uint32_t count);
// Reads up to count bytes and returns how many were read; a short read is not an error.
uint32_t FileReadSome(FileHandle file, void* buffer, uint32_t count);
void FileClose(FileHandle file);

}  // namespace platform
