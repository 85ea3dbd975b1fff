/*
 * Turns the end of a run into terminal output: console bytes go to stdout as UTF-8, and a non-zero
 * code adds one line on stderr. Stdout is flushed first, so the failure line follows the text it
 * sums up.
 */
#include "host/exit_report.h"

#include <cstdio>
#include <string>

#include "gus/gus.h"
#include "machine/console.h"
#include "player/player.h"
#include "player/player_state.h"

namespace host {

int ReportProgramEnd(std::string_view consoleBytes, int code) {
  const std::string text = machine::Cp437ToUtf8(consoleBytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (code != 0) {
    // The program's own last line names the failure ("Runtime error 2: ...").
    std::string_view rest = consoleBytes;
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    // Bytes ending "...\r\nRuntime error 2\r\n" give "Runtime error 2".
    const auto start = rest.find_last_of("\r\n");
    std::string line =
        machine::Cp437ToUtf8(start == std::string_view::npos ? rest : rest.substr(start + 1));
    if (line.empty()) line = "exit code " + std::to_string(code);
    std::fprintf(stderr, "veska: %s (exit code %d)\n", line.c_str(), code);
  }
  return code;
}

void StopSound() {
  if (veska::playing != 0) veska::PlayerStop();
  veska::GusShutdown();
}

}  // namespace host
