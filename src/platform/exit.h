// Ending the program from anywhere in the main flow or the interrupt.
#pragma once
#include <cstdint>

namespace platform {

// Unwinds to the host with the exit code (never returns).
[[noreturn]] void Exit(int code);

// Writes the one-line run-time error report to the console, then exits with code.
// fileName may be null.
[[noreturn]] void RuntimeError(int code, const char* fileName);

}  // namespace platform
