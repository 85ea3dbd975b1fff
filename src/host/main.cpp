// veska: the presentation in a window or captured to files, and a module player.
#include <cstdio>
#include <exception>

#include "host/capture.h"
#include "host/cli.h"
#include "host/loadable_parts.h"
#include "host/module_player.h"

int main(int argc, char** argv) {
  auto parsed = host::ParseCommandLine(argc, argv);
  // The parser yields either an exit code, which ends the program here, or a command line to carry
  // out.
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  const auto& line = std::get<host::ParsedCommandLine>(parsed);
  try {
    switch (line.command) {
      case host::Command::kDemo:
        // A headless demo is captured directly; WindowParts() is called just for the window and
        // for play.
        return line.demo.headless() ? host::RunCapture(line.machine, line.demo)
                                    : host::WindowParts().runWindow(line.machine, line.demo);
      case host::Command::kInfo:
        return host::RunInfo(line.machine, line.info);
      case host::Command::kRender:
        return host::RunRender(line.machine, line.render);
      case host::Command::kPlay:
        return host::WindowParts().runPlay(line.machine, line.play);
    }
  } catch (const std::exception& e) {
    // An exception a command lets out becomes one line on standard error and exit code 1.
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  return 0;
}
