/*
 * Ends the program by throwing ProgramExit, so destructors run while the stack unwinds to the
 * catcher.
 */
#include "platform/exit.h"

#include "machine/program_exit.h"
#include "platform/bound_machine.h"

namespace platform {

void Exit(int code) {
  throw machine::ProgramExit(code);
}

void RuntimeError(int code, const char* fileName) {
  // A null name becomes an empty string.
  machine::RaiseRuntimeError(M().console(), code, fileName != nullptr ? fileName : "");
}

}  // namespace platform
