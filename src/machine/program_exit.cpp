#include "machine/program_exit.h"

#include "machine/console.h"

namespace machine {

const char* RuntimeErrorMeaning(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "file access denied";
    case 6:
      return "invalid file handle";
    case 100:
      return "disk read error";
    case 103:
      return "file not open";
    case 203:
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
