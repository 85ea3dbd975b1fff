// Port traces: the card's detection and reset at start-up, a note start of the bundled song,
// and traces that come out the same on every run, with a card or without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "expected_accesses.h"
#include "player/player_state.h"
#include "support/module_builder.h"
#include "trace_run.h"

namespace {

using expected_accesses::DetectAndReset;
using expected_accesses::FindRun;
using expected_accesses::Format;
using trace_run::PortLine;
using trace_run::TempDir;
namespace fs = std::filesystem;

// A short song for the presentation: orders 0..12 of four rows each, then order 13 long
// enough for the script's end at its row 60; speed 1 at tempo 255.
module_builder::Bytes ShortPresentationSong() {
  module_builder::S3mModule m;
  m.initialSpeed = 1;
  m.initialTempo = 255;
  // Positions 0 to 12 all play pattern 0 and position 13 plays pattern 1; 255 is the S3M mark that
  // ends the order list.
  m.orders.assign(13, 0);
  m.orders.push_back(1);
  m.orders.push_back(255);
  module_builder::S3mInstrument ins;
  ins.data.assign(500, 0xA0);
  // Flag bit 0 turns the loop on, so the 400 bytes from 100 up to 500 repeat and the note does not
  // run out after 500 samples.
  ins.flags = 1;
  ins.loopStart = 100;
  ins.loopEnd = 500;
  m.instruments.push_back(ins);
  module_builder::Cell note;
  note.note = 0x40;
  note.instrument = 1;
  // Rows count from 0, so a break on row 3 gives pattern 0 its four rows. Pattern 1 has no break
  // and runs on past row 60.
  module_builder::Cell breakRow;
  breakRow.row = 3;
  breakRow.command = 3;  // C00
  m.patterns = {{note, breakRow}, {note}};
  return module_builder::Build(m);
}

// Gives each test its own data folder with the real library and settings. The short song is stored
// there as veska.wav, although its bytes are an S3M module.
class PresentationTraces : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path assets = fs::path(VESKA_SOURCE_DIR) / "assets";
    fs::copy_file(assets / "veska.dll", dir_ / "veska.dll");
    fs::copy_file(assets / "veska.ini", dir_ / "veska.ini");
    trace_run::WriteFile(dir_ / "veska.wav", ShortPresentationSong());
  }

  // Runs the presentation headless with both traces; returns the exit code.
  int Run(const std::string& name, std::vector<std::string> machineArgs) {
    // Every output carries the run's name, so several runs can share one data folder, and Ports()
    // and Ticks() find the traces again from the same name.
    std::vector<std::string> args = {"--data-dir",    dir_.path().string(),
                                     "--wav",         (dir_ / (name + ".wav")).string(),
                                     "--trace-ports", (dir_ / (name + ".ports.tsv")).string(),
                                     "--trace-ticks", (dir_ / (name + ".ticks.tsv")).string()};
    args.insert(args.end(), machineArgs.begin(), machineArgs.end());
    const int code = trace_run::RunVeska(args, dir_ / (name + ".log"));
    // A fatal ASSERT cannot be used in a function that returns a value, so the code goes back to
    // the tests, which stop on it themselves.
    EXPECT_EQ(code, 0) << trace_run::ReadText(dir_ / (name + ".log"));
    return code;
  }
  fs::path Ports(const std::string& name) const { return dir_ / (name + ".ports.tsv"); }
  fs::path Ticks(const std::string& name) const { return dir_ / (name + ".ticks.tsv"); }

  TempDir dir_;
};

TEST_F(PresentationTraces, StartUpFindsAndResetsTheCardAtItsBase) {
  for (const unsigned base : {0x240u, 0x220u}) {
    SCOPED_TRACE(Format("card at 0x%03X", base));
    const std::string name = Format("card%03X", base);
    ASSERT_EQ(Run(name, {"--gus-port", Format("0x%03X", base)}), 0);
    // Keeping only the main context leaves out accesses made in the interrupt, which could
    // otherwise fall between those of the start-up sequence.
    const std::vector<PortLine> main = trace_run::ReadPortTrace(Ports(name), "main");
    EXPECT_TRUE(FindRun(main, DetectAndReset(base)));
  }
}

TEST_F(PresentationTraces, AreTheSameOnEveryRunAndTheSongTheSameWithoutACard) {
  ASSERT_EQ(Run("first", {}), 0);
  ASSERT_EQ(Run("again", {}), 0);
  ASSERT_EQ(Run("nocard", {"--no-gus"}), 0);
  // Whole files are compared as text, so the time of every access must match as well as its port
  // and value.
  EXPECT_EQ(trace_run::ReadText(Ports("first")), trace_run::ReadText(Ports("again")));
  EXPECT_EQ(trace_run::ReadText(Ticks("first")), trace_run::ReadText(Ticks("again")));

  // The sequencer does not depend on the card: the same ticks at the same times.
  const std::string ticks = trace_run::ReadText(Ticks("first"));
  EXPECT_EQ(ticks, trace_run::ReadText(Ticks("nocard")));
  const trace_run::TickTable table = trace_run::ReadTickTrace(Ticks("first"));
  // At speed 1 each row is one tick, so orders 0 to 12 take 13 * 4 = 52 ticks, and a longer trace
  // has gone beyond them. With no ticks at all, the test stops here before back() is called.
  ASSERT_GT(table.ticks, 13u * 4);
  EXPECT_EQ(table["orderPos"].back(), 13);

  // Without a card every candidate base is probed and nothing answers or decodes.
  const std::vector<PortLine> lines = trace_run::ReadPortTrace(Ports("nocard"));
  for (const PortLine& l : lines) ASSERT_EQ(l.card, "") << l;
  int probesAnswered = 0;
  int probes = 0;
  for (const PortLine& l : lines) {
    // A probe is counted as a byte read from a port of the form 0x3X7. For base 0x240 that is
    // 0x347, which is 0x107 above the base.
    if (l.access == "in8" && (l.port & 0x0F) == 0x07 && (l.port & 0xF00) == 0x300) {
      ++probes;
      // A read that no device answers gives 0xFF, so any other value counts as an answer.
      if (l.value != 0xFF) ++probesAnswered;
    }
  }
  // Without this minimum, a trace with no probes in it would also pass the check for zero answers.
  EXPECT_GE(probes, 7);
  EXPECT_EQ(probesAnswered, 0);
}

}  // namespace

namespace {

TEST(RenderTraces, AreTheSameOnEveryRun) {
  TempDir dir;
  const std::string song = (fs::path(VESKA_SOURCE_DIR) / "assets" / "veska.wav").string();
  for (const std::string run : {"a", "b"}) {
    ASSERT_EQ(
        trace_run::RunVeska({"render", song, "-o", (dir / (run + ".wav")).string(), "--seconds",
                             "1", "--trace-ports", (dir / (run + ".ports")).string(),
                             "--trace-ticks", (dir / (run + ".ticks")).string()},
                            dir / "log.txt"),
        0);
  }
  const std::string ticks = trace_run::ReadText(dir / "a.ticks");
  // ReadText gives an empty string for a file that is missing, so two absent tick traces would
  // otherwise compare as equal.
  EXPECT_GT(ticks.size(), 0u);
  EXPECT_EQ(ticks, trace_run::ReadText(dir / "b.ticks"));
  EXPECT_EQ(trace_run::ReadText(dir / "a.ports"), trace_run::ReadText(dir / "b.ports"));
}

// A load that fails ends the run with its own message; the trace up to that point is whole.
TEST(RenderTraces, ModuleThatFailsToLoadLeavesAWholeTrace) {
  TempDir dir;
  trace_run::WriteFile(dir / "broken.mod", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd'});
  const int code = trace_run::RunVeska(
      {"render", (dir / "broken.mod").string(), "-o", (dir / "out.wav").string(), "--trace-ports",
       (dir / "ports.tsv").string(), "--trace-ticks", (dir / "ticks.tsv").string()},
      dir / "log.txt");
  const std::string log = trace_run::ReadText(dir / "log.txt");
  // A crash would also give a nonzero code, so the log must name the module and hold no sanitizer
  // report as well.
  EXPECT_NE(code, 0);
  EXPECT_NE(log.find("broken.mod"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  const std::string text = trace_run::ReadText(dir / "ports.tsv");
  ASSERT_FALSE(text.empty());
  // A final newline shows that the last line was not cut off when the program gave up.
  EXPECT_EQ(text.back(), '\n');
  // No port is given, so the card is expected at 0x240. Its start-up must be in the trace even
  // though the song never loads.
  EXPECT_TRUE(FindRun(trace_run::ReadPortTrace(dir / "ports.tsv", "main"), DetectAndReset(0x240)));
}

TEST(Traces, FileThatCannotBeCreatedIsNamedBeforeAnythingRuns) {
  TempDir dir;
  const std::string song = (fs::path(VESKA_SOURCE_DIR) / "assets" / "veska.wav").string();
  // The parent folder does not exist, and opening a file for writing does not create folders, so
  // the trace cannot be opened.
  const std::string bad = (dir / "missing-folder" / "trace.tsv").string();
  const std::vector<std::vector<std::string>> commands = {
      {"render", song, "-o", (dir / "out.wav").string(), "--trace-ticks", bad},
      {"--wav", (dir / "out.wav").string(), "--trace-ports", bad},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(trace_run::RunVeska(args, dir / "log.txt"), 1);
    const std::string log = trace_run::ReadText(dir / "log.txt");
    EXPECT_NE(log.find(bad), std::string::npos) << log;
    // The missing sound file shows that the program stopped before it opened its output. It also
    // means the second command starts without a leftover from the first.
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
}

}  // namespace

namespace {

TEST(Traces, WriteThatFailsIsReported) {
  TempDir dir;
  const std::string song = (fs::path(VESKA_SOURCE_DIR) / "assets" / "veska.wav").string();
  // On Linux /dev/full can be opened but every write to it fails with no space left, so the error
  // only appears once trace data is written out.
  trace_run::RunVeska({"render", song, "-o", (dir / "out.wav").string(), "--seconds", "0.1",
                       "--trace-ports", "/dev/full"},
                      dir / "log.txt");
  const std::string log = trace_run::ReadText(dir / "log.txt");
  EXPECT_NE(log.find("/dev/full: the trace could not be written in full"), std::string::npos)
      << log;
}

}  // namespace
