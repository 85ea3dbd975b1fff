/*
 * Forwards text and line ends to the bound machine's console, aborting when none is bound.
 */
#include "platform/console.h"

#include "machine/console.h"
#include "platform/bound_machine.h"

namespace platform {

void ConsoleWrite(std::string_view text) {
  M().console().Write(text);
}

void ConsoleLineEnd() {
  M().console().LineEnd();
}

}  // namespace platform
