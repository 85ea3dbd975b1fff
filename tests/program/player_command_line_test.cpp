// The module player's command line as a user meets it: every usage error and every output
// that cannot be written ends the run with its code, one line naming the cause, and no file
// left behind; a module the player cannot read is one line in the player's words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program/run_program.h"
#include "support/module_builder.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const module_builder::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Four channels, four order positions (patterns 0 to 3), a looping note on channel 0 in each.
module_builder::Bytes FourOrderSong() {
  module_builder::ModModule song;
  module_builder::ModSample sample;
  sample.data.resize(2000);
  for (std::size_t i = 0; i < sample.data.size(); ++i) sample.data[i] = static_cast<uint8_t>(i * 7);
  sample.loopLengthWords = 1000;
  song.samples = {sample};
  song.songLength = 4;
  for (uint8_t i = 0; i < 4; ++i) song.orders[i] = i;
  module_builder::Cell note;
  note.period = 428;
  note.instrument = 1;
  song.patterns = {{note}, {note}, {note}, {note}};
  return module_builder::Build(song);
}

// The folder's entries besides the ones the test made and the run's own stdout/stderr.
std::vector<std::string> LeftBehind(const fs::path& dir, const std::vector<std::string>& made) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (name == "stdout.bin" || name == "stderr.txt") continue;
    if (std::find(made.begin(), made.end(), name) == made.end()) left.push_back(name);
  }
  return left;
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class PlayerCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("player-cli");
    WriteFile(dir_ / "song.mod", FourOrderSong());
    WriteFile(dir_ / "other.mod", FourOrderSong());
    fs::create_directories(dir_ / "sub");
    made_ = {"song.mod", "other.mod", "sub"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::vector<std::string> made_;
};

TEST_F(PlayerCommandLine, UsageErrorsGiveCode64SayWhyAndLeaveNothing) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"render song.mod -o out.wav --record x.mkv", "--record"},
      {"info song.mod --screenshot 1=a.png", "--screenshot"},
      {"play song.mod --wav x.wav", "--wav"},
      {"--no-gus render song.mod -o out.wav", "--no-gus"},
      {"render song.mod -o out.wav --native-rate --rate 22050", "--native-rate"},
      {"render song.mod -o out.wav --solo 12", "4 channels (0 to 3)"},
      {"render song.mod -o out.wav --mute 2-9", "4 channels (0 to 3)"},
      {"render song.mod -o out.wav --solo 0 --mute 0", "both soloed and muted"},
      {"render song.mod -o out.wav --solo 1,x", "0,1,4-7"},
      {"render song.mod -o out.wav --solo 3-1", "low to high"},
      {"render song.mod -o out.wav --start 4", "4 order positions (0 to 3)"},
      {"render song.mod -o out.mp3", ".wav or .flac"},
      {"render song.mod -o out.wav --format flac", "--format"},
      {"render song.mod -o - --format ogg", "give wav or flac"},
      {"render song.mod other.mod -o out.wav", "--output-dir"},
      {"render song.mod", "-o FILE"},
      {"render song.mod -o out.wav --output-dir sub", "one of them"},
      {"render song.mod sub/song.mod --output-dir sub", "both be written"},
      {"render song.mod other.mod --output-dir sub --timeline t.tsv", "--timeline"},
      {"render song.mod -o out.wav --seconds nan", "from 0 (not included) to 1000000"},
      {"render song.mod -o out.wav --seconds 1e14", "from 0 (not included) to 1000000"},
      {"render song.mod -o out.wav --seconds 0", "from 0 (not included) to 1000000"},
      {"render song.mod -o out.wav --fade 61", "to 60"},
      {"--screenshot nan=a.png", "--screenshot TIME: nan is not a number of seconds from 0 to"},
      {"rendr song.mod -o out.wav", "did you mean render?"},
      {"render song.mod -o out.wav --secnds 3", "did you mean --seconds?"},
      {"info song.mod --loops 1", "--loops is an option of render, not of info"},
      {"render song.mod -o out.wav --json", "--json is an option of info, not of render"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = RunVeska(c.args, dir_);
    EXPECT_EQ(run.code, 64) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(LeftBehind(dir_, made_), std::vector<std::string>{});
  }
}

// Every way an output can fail: the render stops with code 1 and one line that names the path,
// and nothing is left behind (an existing file of that name stays as it was).
TEST_F(PlayerCommandLine, OutputFailuresGiveCode1InOneLineNamingThePath) {
  std::ofstream(dir_ / "kept.wav") << "as it was";
  made_.push_back("kept.wav");
  // A folder nobody may write in: one with no write permission stops everyone but root;
  // the kernel's own /sys takes no new files from root either.
  fs::create_directories(dir_ / "locked");
  made_.push_back("locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string locked = ::geteuid() == 0 ? "/sys/out.wav" : "locked/out.wav";
  struct Case {
    std::string args;
    std::string path;
  };
  const Case cases[] = {
      {"-o missing/out.wav", "missing/out.wav"},
      {"-o sub", "sub"},
      {"-o " + locked, locked},
      {"-o /dev/full", "/dev/full"},
      {"-o /dev/full --format flac", "/dev/full"},
      {"--output-dir missing", "missing/song.wav"},
      {"-o kept.wav --trace-ticks /dev/full", "/dev/full"},
      {"-o kept.wav --trace-ports missing/ports.tsv", "missing/ports.tsv"},
      {"-o kept.wav --timeline missing/rows.tsv", "missing/rows.tsv"},
      {"-o kept.wav --timeline /dev/full", "/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = RunVeska("render song.mod --seconds 2 " + c.args, dir_);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("veska: " + c.path + ": ", 0), 0u) << run.err;
    EXPECT_EQ(LeftBehind(dir_, made_), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(dir_ / "kept.wav"), "as it was");
  }
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(PlayerCommandLine, ModulesItCannotReadAreOneLineInItsOwnWordsAndCode1) {
  const module_builder::Bytes song = FourOrderSong();
  module_builder::ModModule forty;
  forty.signature = "40CH";
  module_builder::S3mModule s3m;
  const module_builder::Bytes s3mBytes = module_builder::Build(s3m);
  struct Case {
    const char* name;
    module_builder::Bytes bytes;
    const char* says;
  };
  const Case cases[] = {
      {"tiny.mod", module_builder::Bytes(30, 1), "cut short at byte 30"},
      {"short.mod", module_builder::Bytes(song.begin(), song.begin() + 1500),
       "cut short at byte 1500"},
      {"short.s3m", module_builder::Bytes(s3mBytes.begin(), s3mBytes.begin() + 60),
       "cut short at byte 60"},
      {"noise.mod", module_builder::Bytes(5000, 0xEE), "not a MOD or S3M module"},
      {"forty.mod", module_builder::Build(forty), "too many channels (40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / c.name, c.bytes);
    for (const std::string& command :
         {std::string("info ") + c.name, std::string("render -o out.wav ") + c.name}) {
      const ProgramRun run = RunVeska(command, dir_);
      EXPECT_EQ(run.code, 1) << command;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_EQ(run.err.rfind(std::string("veska: ") + c.name + ": ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
    }
  }
}

// Several modules: each is done, a bad one among them is reported, and the code says so.
TEST_F(PlayerCommandLine, SeveralModulesEachDoneABadOneReported) {
  const ProgramRun render =
      RunVeska("render song.mod missing.mod other.mod --output-dir sub --seconds 1", dir_);
  EXPECT_EQ(render.code, 1);
  EXPECT_NE(render.err.find("veska: missing.mod: no such file\n"), std::string::npos) << render.err;
  EXPECT_NEAR(ReadSound(dir_ / "sub" / "song.wav").Seconds(), 1.0, 0.001);
  EXPECT_NEAR(ReadSound(dir_ / "sub" / "other.wav").Seconds(), 1.0, 0.001);

  const ProgramRun flac =
      RunVeska("render song.mod --output-dir sub --format flac --seconds 1", dir_);
  EXPECT_EQ(flac.code, 0) << flac.err;
  EXPECT_NEAR(ReadSound(dir_ / "sub" / "song.flac").Seconds(), 1.0, 0.001);

  const ProgramRun info = RunVeska("info song.mod missing.mod other.mod", dir_);
  EXPECT_EQ(info.code, 1);
  EXPECT_EQ(Lines(info.err), 1) << info.err;
  EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n') > 0, true);
  EXPECT_NE(info.out.find("file:        song.mod"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("file:        other.mod"), std::string::npos) << info.out;
}

// What a RIFF or RF64 header says the file holds, against what it holds.
struct WavHeader {
  std::string kind;
  uint64_t riffEnd = 0;  // where the RIFF size says the file ends
  uint64_t dataEnd = 0;  // where the data chunk's size says it ends
};

WavHeader ReadWavHeader(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  auto le32 = [&bytes](std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  WavHeader h;
  if (bytes.size() < 44) return h;
  h.kind = bytes.substr(0, 4);
  h.riffEnd = le32(4) + 8ull;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      h.dataEnd = at + 8 + size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  return h;
}

TEST_F(PlayerCommandLine, StopSignalsFinishTheFileWithATrueHeader) {
  const std::string module = std::string(VESKA_CORPUS_DIR) + "/modules/bb_bb.s3m";
  for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir_ / "long.wav";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGINT, SIG_DFL);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execl(VESKA_BINARY, "veska", "render", module.c_str(), "-o", out.c_str(), "--loops", "1000",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Signalled once the render has written a few seconds of sound (under its temporary name),
    // however slowly a loaded or instrumented build starts.
    const auto rendering = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".long.wav", 0) == 0 && entry.file_size(ec) >= 1u << 20) return true;
      }
      return false;
    };
    for (int i = 0; i < 600 && !rendering(); ++i) ::usleep(100'000);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code);
    const WavHeader header = ReadWavHeader(out);
    const uint64_t size = fs::file_size(out);
    EXPECT_EQ(header.kind, "RIFF");
    EXPECT_EQ(header.riffEnd, size);
    EXPECT_EQ(header.dataEnd, size);
    const Sound sound = ReadSound(out);
    EXPECT_GT(sound.Seconds(), 1.0)
        << "a second of rendering holds far more than a second of sound";
    EXPECT_EQ(LeftBehind(dir_, made_), std::vector<std::string>{"long.wav"});
    fs::remove(out);
  }
}

// A render of more than a second shows how far it is, on a terminal only.
TEST_F(PlayerCommandLine, ProgressLineOnlyOnATerminal) {
  if (!HaveTool("script")) GTEST_SKIP() << "no script (util-linux)";
  // A render far longer than the line's first second, stopped after three (as Ctrl+C would),
  // so that the test takes the same few seconds however fast the build renders.
  const std::string render = std::string("timeout -s INT 3 '") + VESKA_BINARY + "' render '" +
                             VESKA_CORPUS_DIR +
                             "/modules/bb_bb.s3m' --loops 1000 --seconds 100000 -o";
  // script gives the commands a terminal and copies what is drawn there to its own output.
  // The same render twice at once: on the terminal, and with standard error to a file.
  const ProgramRun run = RunProgram(
      "/usr/bin/script",
      "-qec \"" + render + " a.wav & " + render + " b.wav 2> err.txt; wait\" /dev/null", dir_);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("\rveska: rendering bb_bb.s3m ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("% "), std::string::npos) << run.out;
  const std::string toFile = ReadBytes(dir_ / "err.txt");
  EXPECT_EQ(toFile.find("rendering"), std::string::npos) << toFile;
  EXPECT_EQ(Lines(toFile), 1) << toFile;
}

TEST_F(PlayerCommandLine, StandardOutputCarriesAWavThatFfprobeReads) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "no ffprobe";
  for (const char* format : {"", "--format flac"}) {
    SCOPED_TRACE(format);
    const ProgramRun run = RunProgram(
        "/bin/sh",
        std::string("-c \"'") + VESKA_BINARY + "' render song.mod -o - --seconds 2 " + format +
            " | ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
            "-show_entries format=format_name -of compact -\"",
        dir_);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(*format ? "codec_name=flac" : "codec_name=pcm_s16le"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sample_rate=48000|channels=2"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
  }
}

TEST_F(PlayerCommandLine, StartBeginsAtThatOrderInTheTimeline) {
  ASSERT_EQ(RunVeska("render song.mod -o out.wav --start 3 --timeline rows.tsv", dir_).code, 0);
  std::ifstream in(dir_ / "rows.tsv");
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, first.find(' ', 7)), "0.0000 3") << first;
  int rows = 1;
  for (std::string line; std::getline(in, line);) ++rows;
  EXPECT_EQ(rows, 64) << "one pattern from order 3 to the end of the song";
  EXPECT_NEAR(ReadSound(dir_ / "out.wav").Seconds(), 64 * 6 * 20 * 1193.0 / 1193182, 0.01);
}

// A fade ends on silence; a cut without one still ends on a few milliseconds' fade.
TEST_F(PlayerCommandLine, FadesEndOnSilence) {
  struct Case {
    const char* options;
    double fadeSeconds;
  };
  const Case cases[] = {{"--seconds 3 --fade 2", 2.0},
                        {"--seconds 3", 0.005},
                        {"--fade 2", 2.0}};  // over the end of the pass
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(
        RunVeska(std::string("render song.mod -o out.wav --native-rate ") + c.options, dir_).code,
        0);
    const Sound sound = ReadSound(dir_ / "out.wav");
    const double end = sound.Seconds();
    const double before = sound.Rms(end - c.fadeSeconds - 0.5, end - c.fadeSeconds);
    EXPECT_GT(before, 1000) << "the note sounds before the fade";
    // Halfway through, about half as loud; at the end, nothing.
    const double middle =
        sound.Rms(end - c.fadeSeconds / 2 - 0.001, end - c.fadeSeconds / 2 + 0.001);
    EXPECT_LT(middle, before * 0.75);
    EXPECT_GT(middle, before * 0.25);
    const int last = std::max(std::abs(int{sound.samples[sound.samples.size() - 1]}),
                              std::abs(int{sound.samples[sound.samples.size() - 2]}));
    EXPECT_LE(last, 1);
  }
  // Without a cut or a fade the pass ends as the song plays it.
  ASSERT_EQ(RunVeska("render song.mod -o out.wav --native-rate", dir_).code, 0);
  const Sound whole = ReadSound(dir_ / "out.wav");
  EXPECT_GT(whole.Rms(whole.Seconds() - 0.002, whole.Seconds()), 1000);
}

}  // namespace
}  // namespace program_test
