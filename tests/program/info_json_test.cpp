// veska info --json: for every corpus module one JSON object that parses and says what the
// text form says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/run_program.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;

// Reads the JSON objects on standard input and writes, for each, the lines the text form
// must hold, then a line "--".
constexpr const char* kTextFromJson = R"PY(
import json, sys
for line in sys.stdin:
    d = json.loads(line)
    def order(o): return str(o)
    print("file:        %s" % d["file"])
    print("size:        %d bytes" % d["size"])
    print("format:      %s" % {"S3M": "S3M (Scream Tracker 3)", "MOD": "MOD (ProTracker)"}[d["format"]])
    print("tracker:     %s" % d["tracker"])
    print("signature:   %s" % (d["signature"] if d["signature"] is not None else "(none: the 15-sample format)"))
    print("title:       %s" % d["title"])
    print("channels:    %d (%d played)" % (d["channels"], d["channels_played"]))
    print("orders:      %d:%s" % (len(d["orders"]), "".join(" " + order(o) for o in d["orders"])))
    if d["orders_beyond_end"]:
        print("beyond end:  %d:%s (stored after the song's end, not played)" % (
            len(d["orders_beyond_end"]), "".join(" " + order(o) for o in d["orders_beyond_end"])))
    print("patterns:    %d" % d["patterns"])
    print("speed/tempo: %d/%d" % (d["speed"], d["tempo"]))
    c = d["card"]
    print("card:        %d voices, output %s" % (c["voices"], c["rate"]))
    print("card memory: %d bytes of samples, %d bytes used of %d" % (c["sample_bytes"], c["memory_used"], c["memory"]))
    s = d["length_seconds"]
    print("length:      %d:%06.3f (%d rows%s)" % (s // 60, s - 60 * (s // 60), d["rows"], ", the song halts" if d["halts"] else ""))
    print("samples:     %s" % d["sample_formats"])
    print("instruments: %d" % len(d["instruments"]))
    for i in d["instruments"]:
        loop = "%10d  %10d" % (i["loop"]["start"], i["loop"]["end"]) if i["loop"] else "%10s  %10s" % ("-", "-")
        print("  %2d  %-27s %8d  %6d  %s  %8d" % (i["number"], i["name"], i["length"], i["volume"], loop, i["c4_speed"]))
    print("--")
)PY";

// Works backwards from the JSON: a Python script rebuilds the text form's lines from each object,
// and each rebuilt line is then looked up in the text block of the same module.
TEST(InfoJson, EveryCorpusModuleParsesAndAgreesWithTheText) {
  if (!HaveTool("python3")) GTEST_SKIP() << "no python3";
  const auto dir = TempDir("info-json");
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before Python opens it.
  std::ofstream(dir / "text_from_json.py") << kTextFromJson;
  std::vector<std::string> modules;
  for (const auto& entry : fs::directory_iterator(fs::path(VESKA_CORPUS_DIR) / "modules")) {
    modules.push_back(entry.path().string());
  }
  // Directory iteration has no set order. Both runs get this one sorted list, so a single index
  // serves for the module, its text block and its JSON object.
  std::sort(modules.begin(), modules.end());
  ASSERT_GE(modules.size(), 10u);
  std::string args;
  for (const auto& m : modules) args += " '" + m + "'";

  const ProgramRun text = RunVeska("info" + args, dir);
  ASSERT_EQ(text.code, 0) << text.err;
  // A shell pipeline returns the status of its last command, so a zero code shows that Python
  // parsed and formatted what it was given; a missing object shows up in the count of separators
  // at the end.
  const ProgramRun json = RunProgram("/bin/sh",
                                     "-c \"'" + std::string(VESKA_BINARY) + "' info --json" + args +
                                         " | python3 text_from_json.py\"",
                                     dir);
  ASSERT_EQ(json.code, 0) << json.err;

  // The text form's blocks, one a module, in order; each expected line must be one of its own.
  std::vector<std::string> blocks;
  std::size_t at = 0;
  while (at < text.out.size()) {
    // A blank line separates blocks. For "a\nb\n\nc\n" the first search stops at 3 and the next
    // block starts at 5; the second finds nothing, takes the rest up to 7, and the position 9 ends
    // the loop.
    std::size_t end = text.out.find("\n\n", at);
    if (end == std::string::npos) end = text.out.size();
    // A newline at both ends lets the first and last lines of a block match in the same way as
    // those between.
    std::string block(1, '\n');
    block.append(text.out, at, end - at).push_back('\n');
    blocks.push_back(block);
    at = end + 2;
  }
  ASSERT_EQ(blocks.size(), modules.size());
  std::istringstream expected(json.out);
  std::size_t index = 0;
  std::size_t checked = 0;
  for (std::string line; std::getline(expected, line);) {
    if (line == "--") {
      ++index;
      continue;
    }
    // Must be fatal: surplus JSON objects would otherwise index past the end of the blocks.
    ASSERT_LT(index, blocks.size());
    // With its newlines the line must match whole, so "patterns:    1" is not found in "patterns:
    // 12".
    std::string whole(1, '\n');
    whole.append(line).push_back('\n');
    EXPECT_NE(blocks[index].find(whole), std::string::npos)
        << modules[index] << ": the JSON says\n"
        << line << "\nthe text:" << blocks[index];
    ++checked;
  }
  EXPECT_EQ(index, modules.size());
  // Guards against passing with little compared: the script prints 15 fixed lines for an object,
  // so an average above 20 also needs instrument lines.
  EXPECT_GT(checked, modules.size() * 20);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace program_test
