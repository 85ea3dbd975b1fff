/*
 * Turns a DOS error number into a line of text and ends the program with it. The report reaches
 * the console before ProgramExit is thrown, because the throw leaves the function and only the
 * code travels on in the exception.
 */
#include "machine/program_exit.h"

#include "machine/console.h"
#include "platform/dos_errors.h"

namespace machine {

namespace {

struct Meaning {
  int code;
  const char* text;
};
constexpr Meaning kMeanings[] = {
    {platform::kDosFileNotFound, "file not found"},
    {platform::kDosPathNotFound, "path not found"},
    {platform::kDosTooManyOpenFiles, "too many open files"},
    {platform::kDosAccessDenied, "file access denied"},
    {platform::kDosInvalidHandle, "invalid file handle"},
    {platform::kDosReadError, "disk read error"},
    {platform::kDosFileNotOpen, "file not open"},
    {platform::kDosHeapOverflow, "heap overflow"},
};

}  // namespace

const char* RuntimeErrorMeaning(int code) {
  for (const Meaning& m : kMeanings) {
    if (m.code == code) return m.text;
  }
  // A code the table lacks still gets a full report, with this word as its meaning.
  return "error";
}

std::string RuntimeErrorReport(int code, std::string_view fileName) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + RuntimeErrorMeaning(code);
  if (!fileName.empty()) {
    line += ": ";
    // Only a to z change, whatever the locale; digits, dots and other bytes pass as they are.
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
