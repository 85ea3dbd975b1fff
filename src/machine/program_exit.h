// Ending the program: an exception that unwinds the main flow to the host, carrying the exit
// code. It derives from nothing so that no general catch in the system swallows it.
#pragma once
#include <string>
#include <string_view>

namespace machine {

class Console;

class ProgramExit {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// What a DOS run-time error number means ("file not found").
const char* RuntimeErrorMeaning(int code);
// "Runtime error 2: file not found: VESKA.INI" (the file part only when a name is given; the
// name shown in DOS upper case).
std::string RuntimeErrorReport(int code, std::string_view fileName);
// Writes the report and a line end to the console, then ends the program with code.
[[noreturn]] void RaiseRuntimeError(Console& console, int code, std::string_view fileName);

}  // namespace machine
