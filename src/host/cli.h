// The command line: parses argv into one command and its options.
#pragma once
#include <string>
#include <variant>

#include "host/options.h"

namespace host {

enum class Command { kDemo, kInfo, kRender, kPlay };

struct ParsedCommandLine {
  Command command = Command::kDemo;
  MachineOptions machine;
  DemoOptions demo;
  InfoOptions info;
  RenderOptions render;
  PlayOptions play;
};

// Exit code 64 for a usage error.
constexpr int kExitUsage = 64;

// Returns the parsed line, or an exit code when the program should end at once (--help and
// --version print and give 0; a usage error prints its message on stderr and gives 64).
std::variant<ParsedCommandLine, int> ParseCommandLine(int argc, char** argv);

}  // namespace host
