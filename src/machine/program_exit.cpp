#include "machine/program_exit.h"

#include "machine/console.h"
#include "platform/dos_errors.h"

namespace machine {

const char* RuntimeErrorMeaning(int code) {
  switch (code) {
    case platform::kDosFileNotFound:
      return "file not found";
    case platform::kDosPathNotFound:
      return "path not found";
    case platform::kDosTooManyOpenFiles:
      return "too many open files";
    case platform::kDosAccessDenied:
      return "file access denied";
    case platform::kDosInvalidHandle:
      return "invalid file handle";
    case platform::kDosReadError:
      return "disk read error";
    case platform::kDosFileNotOpen:
      return "file not open";
    case platform::kDosHeapOverflow:
      return "heap overflow";
    default:
      return "error";
  }
}

std::string RuntimeErrorReport(int code, std::string_view fileName) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + RuntimeErrorMeaning(code);
  if (!fileName.empty()) {
    line += ": ";
    for (char c : fileName) line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return line;
}

void RaiseRuntimeError(Console& console, int code, std::string_view fileName) {
  console.Write(RuntimeErrorReport(code, fileName));
  console.LineEnd();
  throw ProgramExit(code);
}

}  // namespace machine
