// How a capture ends when it does not run to the end: stopped by a signal, or failed (a full
// disk, a missing data file). A stopped capture's file is complete and plays; a failed one
// leaves no file, and an existing file of that name as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "program/run_program.h"

namespace program_test {
namespace {

int FilesIn(const std::filesystem::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Ctrl+C, kill, timeout, a closed terminal: the capture stops at the next frame, finishes
// every file and ends with the shell's code for the signal. The signal comes from timeout(1),
// which sends it twice (to the process, then to its group).
TEST(CaptureStop, EverySignalFinishesFilesThatPlayToTheirEnd) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "no ffprobe/ffmpeg";
  struct Case {
    const char* signal;
    std::vector<std::string> files;
    const char* code;
    const char* reason;
  };
  const Case cases[] = {
      {"INT", {"cut.mkv"}, "130\n", "interrupted (SIGINT)"},
      {"TERM", {"cut.mkv"}, "143\n", "terminated (SIGTERM)"},
      {"HUP", {"cut.mkv"}, "129\n", "hung up (SIGHUP)"},
      {"TERM", {"cut.mp4", "cut.flac"}, "143\n", "terminated (SIGTERM)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + c.files[0]);
    const auto dir = TempDir("stopped");
    // Four times the size, one encoder: slow enough to be stopped mid-way.
    std::string args = " --scale 4 --threads 1";
    for (const std::string& file : c.files) {
      args += (file.ends_with(".flac") ? " --wav " : " --record ") + file;
    }
    const std::string command = "cd '" + dir.string() + "' && (timeout --preserve-status -s " +
                                c.signal + " 2 '" VESKA_BINARY "'" + args +
                                " > out.txt 2> err.txt; echo $? > code.txt)";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string err = ReadBytes(dir / "err.txt");
    EXPECT_EQ(ReadBytes(dir / "code.txt"), c.code) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("(stopped early)"), std::string::npos) << err;
    for (const std::string& file : c.files) {
      SCOPED_TRACE(file);
      const double seconds = ProbedDuration(Probe(dir / file, "format=duration"));
      EXPECT_GT(seconds, 0.0);
      EXPECT_LT(seconds, BundledScript().end - 1);
      // Decoded to the end without a complaint.
      const std::string decode = "ffmpeg -v error -xerror -i '" + (dir / file).string() +
                                 "' -f null - > '" + (dir / "decode.txt").string() + "' 2>&1";
      EXPECT_EQ(std::system(decode.c_str()), 0) << ReadBytes(dir / "decode.txt");
      EXPECT_EQ(ReadBytes(dir / "decode.txt"), "");
    }
    // The files, out, err, code, probe and decode: no temporary file stayed.
    EXPECT_EQ(FilesIn(dir), static_cast<int>(c.files.size()) + 5);
    std::filesystem::remove_all(dir);
  }
}

// A disk that fills after N blocks (a file size limit, with its signal ignored so that the
// write fails as on a full disk): one line naming the file, exit code 1, the old file as it
// was, nothing else left; at every N, for every kind of file (under AddressSanitizer in the
// debug build: no report).
TEST(CaptureFailure, AFullDiskEndsWithOneLineAndLeavesTheOldFile) {
  const std::string old = "the file that was there before";
  for (const char* file : {"keep.mkv", "keep.mp4", "keep.wav", "keep.flac"}) {
    for (const int blocks : {1, 9, 40, 300, 2000}) {
      SCOPED_TRACE(std::string(file) + " after " + std::to_string(blocks) + " blocks");
      const auto dir = TempDir("full");
      std::ofstream(dir / file, std::ios::binary) << old;
      const std::string name = file;
      const std::string args =
          name.ends_with(".wav") || name.ends_with(".flac") ? "--wav " : "--record ";
      const ProgramRun run =
          RunVeska(args + file, dir, "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; ");
      EXPECT_EQ(run.code, 1) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.rfind(std::string("veska: ") + file + ": ", 0), 0u) << run.err;
      EXPECT_EQ(ReadBytes(dir / file), old);
      EXPECT_EQ(FilesIn(dir), 3) << "more than the old file, stdout and stderr";
      std::filesystem::remove_all(dir);
    }
  }
}

}  // namespace
}  // namespace program_test
