// How a run of the program ends on the terminal: the DOS console text on stdout as UTF-8, and
// for a failure one line on stderr.
#pragma once
#include <string_view>

namespace host {

// Prints the console bytes and, when code is not 0, "veska: <the program's last line>" on
// stderr. Returns code.
int ReportProgramEnd(std::string_view consoleBytes, int code);

// Stops the timer interrupt and silences the card after a run that ended early (quit, failure);
// after a normal end the program has done both itself and this changes nothing.
void StopSound();

}  // namespace host
