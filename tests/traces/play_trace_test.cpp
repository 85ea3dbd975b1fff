// veska play: a seek starts a new run of the song on a fresh machine, and the traces follow it
// into the same files, marked by a comment. Played on SDL's silent audio driver, with keys
// typed on a pseudo terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "expected_accesses.h"
#include "support/module_builder.h"
#include "support/play_on_terminal.h"
#include "trace_run.h"

namespace {

using trace_run::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using play_on_terminal::PlayOnTerminal;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Order 0 of eight rows, then order 1 of 64 (about 9 s in all at speed 6, tempo 125).
module_builder::Bytes TwoOrderSong() {
  module_builder::S3mModule m;
  m.orders = {0, 1, 255};
  module_builder::S3mInstrument ins;
  ins.data.assign(500, 0xA0);
  m.instruments.push_back(ins);
  module_builder::Cell note;
  note.note = 0x40;
  note.instrument = 1;
  module_builder::Cell breakRow;
  breakRow.row = 7;
  breakRow.command = 3;  // C00
  m.patterns = {{note, breakRow}, {note}};
  return module_builder::Build(m);
}

bool HasPlayed(const std::string& log) {
  for (const char* time : {"0:00.1", "0:00.2", "0:00.3", "0:00.4", "0:00.5"}) {
    if (log.find(time) != std::string::npos) return true;
  }
  return false;
}

TEST(PlayTraces, ASeekStartsANewRunInTheSameFiles) {
  TempDir dir;
  const std::string song = (dir / "song.s3m").string();
  trace_run::WriteFile(song, TwoOrderSong());
  const fs::path ticks = dir / "ticks.tsv";
  const fs::path ports = dir / "ports.tsv";
  PlayOnTerminal play(
      {"play", song, "--trace-ticks", ticks.string(), "--trace-ports", ports.string()},
      dir / "log.txt");
  ASSERT_TRUE(play.started());
  // Seek once the first run has played for a moment (its status line says so).
  for (int i = 0; i < 1000 && !HasPlayed(trace_run::ReadText(dir / "log.txt")); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  const std::size_t shownBeforeSeek = trace_run::ReadText(dir / "log.txt").size();
  play.Type("\x1b[C");  // on to order 1 (from order 0, or staying on 1 as the last order)
  // The traces are flushed when the first run ends.
  for (int i = 0; i < 500 && fs::file_size(ticks) == 0; ++i) std::this_thread::sleep_for(20ms);
  // Quit once the new run is heard at order 1, however slowly a loaded machine gets there.
  const auto playsOrder1 = [&] {
    const std::string log = trace_run::ReadText(dir / "log.txt");
    return log.size() > shownBeforeSeek &&
           log.find("order 1 pattern 1", shownBeforeSeek) != std::string::npos;
  };
  for (int i = 0; i < 1000 && !playsOrder1(); ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);
  play.Type("q");
  const int code = play.Wait(30s);
  const std::string log = trace_run::ReadText(dir / "log.txt");
  if (code == 1 && log.find("sound device") != std::string::npos) GTEST_SKIP() << log;
  ASSERT_EQ(code, 0) << log;

  const std::string marker = "# the song starts again (seek to order 1)";
  const std::vector<std::string> tickLines = Lines(trace_run::ReadText(ticks));
  std::size_t headers = 0;
  std::size_t markerAt = 0;
  for (std::size_t i = 0; i < tickLines.size(); ++i) {
    if (tickLines[i].rfind("time\t", 0) == 0) ++headers;
    if (tickLines[i] == marker) markerAt = i;
  }
  EXPECT_EQ(headers, 1u);
  EXPECT_EQ(tickLines.at(0).rfind("time\t", 0), 0u) << "the header is not the first line";
  ASSERT_GT(markerAt, 1u) << "no restart in the tick trace";
  ASSERT_LT(markerAt + 1, tickLines.size());
  // The new run plays from the song's start, at virtual time that begins again, up to order 1.
  const std::vector<std::string> before = trace_run::SplitTabs(tickLines[markerAt - 1]);
  const std::vector<std::string> after = trace_run::SplitTabs(tickLines[markerAt + 1]);
  EXPECT_LT(std::stoull(after[0]), std::stoull(before[0]));
  EXPECT_EQ(after[1] + " " + after[2] + " " + after[3], "0 0 1");
  bool reachedOrder1 = false;
  for (std::size_t i = markerAt + 1; i < tickLines.size(); ++i) {
    if (trace_run::SplitTabs(tickLines[i])[1] == "1") reachedOrder1 = true;
  }
  EXPECT_TRUE(reachedOrder1);

  // The port trace shows the new machine's start-up after the same marker: the card's reset
  // (the driver keeps the base it found on the first run, so there is no probe).
  const std::string portText = trace_run::ReadText(ports);
  const std::size_t portMarker = portText.find("\n" + marker + "\n");
  ASSERT_NE(portMarker, std::string::npos);
  {
    std::ofstream rest(dir / "after.tsv");
    rest << "time\tcontext\taccess\tport\tvalue\tcard\n"
         << portText.substr(portMarker + marker.size() + 2);
  }
  const auto mainAfter = trace_run::ReadPortTrace(dir / "after.tsv", "main");
  EXPECT_TRUE(
      expected_accesses::FindRun(mainAfter, expected_accesses::DetectAndReset(0x240, false)));
}

}  // namespace
