// Running the built veska program from a test: its exit code and output, and reading what it
// wrote (sound files, PNG pictures), plus the song's own timing to hold the run against.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace program_test {

struct ProgramRun {
  int code = -1;
  std::string out;  // stdout bytes
  std::string err;  // stderr bytes
};

// Runs the shell command line `prefix program args` in dir.
ProgramRun RunProgram(const std::filesystem::path& program, const std::string& args,
                      const std::filesystem::path& dir, const std::string& prefix = "");
// The same for the built veska.
ProgramRun RunVeska(const std::string& args, const std::filesystem::path& dir,
                    const std::string& prefix = "");
bool HaveTool(const std::string& name);
std::string ReadBytes(const std::filesystem::path& path);

struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
  double Seconds() const { return rate == 0 ? 0 : double(samples.size()) / channels / rate; }
  // Root mean square over [from, to) seconds.
  double Rms(double from, double to) const;
};
Sound ReadSound(const std::filesystem::path& path);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  double LitShare() const;  // share of pixels that are not black
  bool operator==(const Picture&) const = default;
};
Picture ReadPng(const std::filesystem::path& path);

// When the bundled song reaches each point of the presentation's script, in seconds from the
// start of playback: the start of orders 1, 2, 3, 4, 7, 9, 11 and 13 (where phases 2 to 9
// begin), and row 60 of order 13 (where the script ends).
struct ScriptTimes {
  std::vector<double> phaseStarts;  // nine: phase 1 starts at 0
  double end = 0;
  // A moment well inside phase i (0-based).
  double Inside(int i) const;
};
const ScriptTimes& BundledScript();

// ffprobe's -show_entries for a file ("format=duration"), one key=value a line.
std::string Probe(const std::filesystem::path& file, const std::string& entries);
// The duration= of a probe, 0 when it has none.
double ProbedDuration(const std::string& probe);

// A fresh empty folder for one test.
std::filesystem::path TempDir(const std::string& name);

}  // namespace program_test
