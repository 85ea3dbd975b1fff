// The DOS run-time error numbers: the one list the emulated DOS raises them from, the DOS
// program names them with and the host reads exit codes by. A header of values alone, so that
// the machine, the DOS program and the host can all include it.
#pragma once

namespace platform {

constexpr int kDosFileNotFound = 2;  // also a name that is not a plain DOS file name
constexpr int kDosPathNotFound = 3;  // the data directory itself is missing
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;  // not a regular file, or one that cannot be opened
constexpr int kDosInvalidHandle = 6;
constexpr int kDosReadError = 100;  // also a read past the end of a file
constexpr int kDosFileNotOpen = 103;
constexpr int kDosHeapOverflow = 203;  // also a request beyond the heap's limit

}  // namespace platform
