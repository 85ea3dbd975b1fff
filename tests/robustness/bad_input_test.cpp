// The veska program on damaged data directories: each row spoils one of the three files of a
// good directory and gives the exit code and the one line on stderr that must name the file.
// The program runs headless (sound captured to a file) under a time-out; its stderr must hold
// no sanitizer report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/module_builder.h"
#include "support/veska_binary.h"

namespace {

namespace fs = std::filesystem;
namespace mb = module_builder;
using Bytes = mb::Bytes;

constexpr const char* kBinary = veska_test::kVeskaBinary;
constexpr int kTimeLimitSeconds = 120;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One sample, so that the song's data ends in sample bytes that a cut can reach.
Bytes SampleData(size_t length) {
  Bytes data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7);
  return data;
}

// A short song that still carries the whole phase script: orders 0..12 each end after one row
// at speed 2, order 13 plays its 64 rows, so the presentation ends after a few seconds.
mb::ModModule QuickMod() {
  mb::ModModule m;
  mb::ModSample s;
  s.data = SampleData(2000);
  m.samples = {s};
  m.songLength = 14;
  for (int pos = 0; pos < 13; ++pos) m.orders[pos] = 0;
  m.orders[13] = 1;
  mb::Cell speed;
  speed.command = 0xF;
  speed.info = 2;
  mb::Cell note;
  note.channel = 1;
  note.period = 428;
  note.instrument = 1;
  mb::Cell breakRow;
  breakRow.channel = 2;
  breakRow.command = 0xD;
  m.patterns = {{speed, note, breakRow}, {speed, note}};
  return m;
}

mb::S3mModule QuickS3m() {
  mb::S3mModule m;
  mb::S3mInstrument ins;
  ins.data = SampleData(2000);
  m.instruments = {ins};
  m.orders.assign(13, 0);
  m.orders.push_back(1);
  m.orders.push_back(255);
  mb::Cell speed;
  speed.command = 1;  // A: speed
  speed.info = 2;
  mb::Cell note;
  note.channel = 1;
  note.note = 0x40;
  note.instrument = 1;
  // The player reads commands only up to the highest channel that has notes.
  mb::Cell noteAndBreak = note;
  noteAndBreak.command = 3;  // C: pattern break
  m.patterns = {{speed, noteAndBreak}, {speed, note}};
  return m;
}

// A picture of 64000 pixels that ends in a run reaching past the last pixel.
Bytes PictureWithRunPastEnd() {
  Bytes f(128, 0);
  for (int i = 0; i < 63999 / 63; ++i) {
    f.push_back(0xFF);
    f.push_back(static_cast<uint8_t>(i));
  }
  // 63999 - 1015 * 63 = 54 pixels are left; this run asks for 63.
  f.push_back(0xFF);
  f.push_back(7);
  f.push_back(12);
  for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i));
  return f;
}

class DataDir {
 public:
  explicit DataDir(const fs::path& path) : path_(path) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    const fs::path assets = fs::path(VESKA_SOURCE_DIR) / "assets";
    fs::copy_file(assets / "veska.dll", path_ / "veska.dll");
    fs::copy_file(assets / "veska.ini", path_ / "veska.ini");
    WriteFile(path_ / "veska.wav", mb::Build(QuickMod()));
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const char* name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using Spoil = std::function<void(const DataDir&)>;

Spoil Remove(const char* name) {
  return [name](const DataDir& d) { fs::remove(d / name); };
}
Spoil CutTo(const char* name, size_t size) {
  return [name, size](const DataDir& d) { fs::resize_file(d / name, size); };
}
// Cut to a share (in percent) of the file's length.
Spoil CutToPercent(const char* name, int percent) {
  return [name, percent](const DataDir& d) {
    fs::resize_file(d / name, fs::file_size(d / name) * percent / 100);
  };
}
Spoil MakeDirectory(const char* name) {
  return [name](const DataDir& d) {
    fs::remove(d / name);
    fs::create_directory(d / name);
  };
}
Spoil Put(const char* name, std::function<Bytes()> bytes) {
  return [name, bytes](const DataDir& d) { WriteFile(d / name, bytes()); };
}
Spoil Then(Spoil first, Spoil second) {
  return [first, second](const DataDir& d) {
    first(d);
    second(d);
  };
}

Bytes RandomBytes(size_t size) {
  std::mt19937 random(20261222);
  Bytes b(size);
  for (auto& byte : b) byte = static_cast<uint8_t>(random());
  return b;
}

Bytes ModWithSignature(const char* signature) {
  mb::ModModule m = QuickMod();
  m.signature = signature;
  return mb::Build(m);
}

Bytes ModWithOrderBeyondSong() {
  mb::ModModule m = QuickMod();
  m.orders[100] = 200;
  return mb::Build(m);
}

Bytes S3mWithPatternPointerPastEnd() {
  mb::S3mModule m = QuickS3m();
  m.patternPointerOverride = {0xFFFF};
  return mb::Build(m);
}

Bytes S3mWithInstrumentPointerPastEnd() {
  const mb::S3mModule m = QuickS3m();
  Bytes f = mb::Build(m);
  mb::PutLe16(f, 96 + m.orders.size(), 0xFFFF);
  return f;
}

Bytes S3mPlayingPattern200() {
  mb::S3mModule m = QuickS3m();
  m.orders = {0, 200, 255};
  return mb::Build(m);
}

// The packed length word of pattern 0 announces more bytes than the file holds.
Bytes S3mWithPackedLengthPastEnd() {
  mb::S3mModule m = QuickS3m();
  m.rawPatterns = {mb::PackS3mPattern(m.patterns[0])};
  m.rawLengthWord = 8000;
  m.instruments.clear();
  return mb::Build(m);
}

// Only the S3M quick song, cut inside its sample data (the last bytes of the file).
Spoil S3mCutTo(size_t size) {
  return Then(Put("veska.wav", [] { return mb::Build(QuickS3m()); }), CutTo("veska.wav", size));
}

struct Row {
  const char* name;
  Spoil spoil;
  int exitCode;
  // The line on stderr; empty for a run that ends normally.
  std::string message;
};

std::string Failure(int code, const std::string& text) {
  return "veska: " + text + " (exit code " + std::to_string(code) + ")";
}
const std::string kLoadError = Failure(1, "module load error!");
std::string NotFound(const char* file) {
  return Failure(2, std::string("Runtime error 2: file not found: ") + file);
}
std::string Denied(const char* file) {
  return Failure(5, std::string("Runtime error 5: file access denied: ") + file);
}
std::string ReadPastEnd(const char* file) {
  return Failure(100, std::string("Runtime error 100: disk read error: ") + file);
}

const Row kRows[] = {
    {"AllGood", [](const DataDir&) {}, 0, ""},
    {"S3mGood", Put("veska.wav", [] { return mb::Build(QuickS3m()); }), 0, ""},

    {"FirstPictureMissing", Remove("veska.dll"), 2, NotFound("VESKA.DLL")},
    {"SecondPictureMissing", Remove("veska.ini"), 2, NotFound("VESKA.INI")},
    {"ModuleMissing", Remove("veska.wav"), 2, NotFound("VESKA.WAV")},

    {"FirstPictureEmpty", CutTo("veska.dll", 0), 100, ReadPastEnd("VESKA.DLL")},
    {"FirstPictureHeaderOnly", CutTo("veska.dll", 128), 100, ReadPastEnd("VESKA.DLL")},
    {"FirstPictureOneShortOfFrame", CutTo("veska.dll", 896), 100, ReadPastEnd("VESKA.DLL")},
    // The palette is then taken from the end of what is left; the picture is damaged, no more.
    {"FirstPictureCutInHalf", CutToPercent("veska.dll", 50), 0, ""},
    {"SecondPictureEmpty", CutTo("veska.ini", 0), 100, ReadPastEnd("VESKA.INI")},
    {"SecondPictureCutShort", CutTo("veska.ini", 500), 100, ReadPastEnd("VESKA.INI")},
    {"SecondPictureRunPastLastPixel", Put("veska.ini", PictureWithRunPastEnd), 0, ""},

    {"ModuleEmpty", CutTo("veska.wav", 0), 100, ReadPastEnd("VESKA.WAV")},
    {"ModuleShorterThanSignature", CutTo("veska.wav", 47), 100, ReadPastEnd("VESKA.WAV")},
    {"ModCutBeforeHeaderEnd", CutTo("veska.wav", 1083), 1, kLoadError},
    {"ModCutAfterHeader", CutTo("veska.wav", 1084), 100, ReadPastEnd("VESKA.WAV")},
    {"ModCutInPatterns", CutTo("veska.wav", 1084 + 1024 + 100), 100, ReadPastEnd("VESKA.WAV")},
    {"ModCutInSample", CutToPercent("veska.wav", 90), 100, ReadPastEnd("VESKA.WAV")},
    {"S3mCutInHeader", S3mCutTo(100), 1, kLoadError},
    {"S3mCutBefore500", S3mCutTo(499), 1, kLoadError},
    {"S3mCutInInstrument", S3mCutTo(530), 100, ReadPastEnd("VESKA.WAV")},
    {"S3mCutInSample", S3mCutTo(mb::Build(QuickS3m()).size() - 100), 100, ReadPastEnd("VESKA.WAV")},

    {"FirstPictureIsDirectory", MakeDirectory("veska.dll"), 5, Denied("VESKA.DLL")},
    {"SecondPictureIsDirectory", MakeDirectory("veska.ini"), 5, Denied("VESKA.INI")},
    {"ModuleIsDirectory", MakeDirectory("veska.wav"), 5, Denied("VESKA.WAV")},

    {"ModuleOfRandomBytes", Put("veska.wav", [] { return RandomBytes(5000); }), 1, kLoadError},
    {"ModWith33Channels", Put("veska.wav", [] { return ModWithSignature("33CH"); }), 1, kLoadError},
    {"ModWithOrderBeyondSongLength", Put("veska.wav", ModWithOrderBeyondSong), 1, kLoadError},
    {"S3mPlayingPattern200", Put("veska.wav", S3mPlayingPattern200), 1, kLoadError},
    {"S3mPatternPointerPastEnd", Put("veska.wav", S3mWithPatternPointerPastEnd), 100,
     ReadPastEnd("VESKA.WAV")},
    {"S3mInstrumentPointerPastEnd", Put("veska.wav", S3mWithInstrumentPointerPastEnd), 100,
     ReadPastEnd("VESKA.WAV")},
    {"S3mPackedLengthPastEnd", Put("veska.wav", S3mWithPackedLengthPastEnd), 100,
     ReadPastEnd("VESKA.WAV")},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithItsCodeAndNamesTheFile) {
  if (kBinary == nullptr) GTEST_SKIP() << "the veska program is not built";
  const Row& row = GetParam();
  const DataDir dir(fs::temp_directory_path() /
                    ("veska-bad-input-" + std::to_string(getpid()) + "-" + row.name));
  row.spoil(dir);

  const fs::path out = dir.path().string() + "-out";
  fs::create_directories(out);
  const std::string command = "timeout -k 5 " + std::to_string(kTimeLimitSeconds) + " " +
                              Quoted(kBinary) + " --data-dir " + Quoted(dir.path()) + " --wav " +
                              Quoted(out / "sound.wav") + " </dev/null >" + Quoted(out / "stdout") +
                              " 2>" + Quoted(out / "stderr");
  const int status = std::system(command.c_str());
  const Bytes errBytes = ReadFile(out / "stderr");
  const std::string err(errBytes.begin(), errBytes.end());
  fs::remove_all(out);

  ASSERT_TRUE(WIFEXITED(status)) << err;
  const int code = WEXITSTATUS(status);
  ASSERT_NE(code, 124) << "no end within " << kTimeLimitSeconds << " s";
  EXPECT_EQ(code, row.exitCode) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find(": runtime error:"), std::string::npos) << err;

  const std::vector<std::string> lines = Lines(err);
  if (row.message.empty()) {
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("veska: wrote ", 0), 0u) << line;
  } else {
    // The failure line comes first; only the capture's summary may follow it.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), row.message);
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind("veska: wrote ", 0), 0u) << lines[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& rowInfo) {
                           return rowInfo.param.name;
                         });

}  // namespace
