// veska info on small modules: every field a user looks for, with this file's values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/module_builder.h"
#include "support/veska_binary.h"

namespace module_player_test {
namespace {

namespace fs = std::filesystem;

// Builds small MOD and S3M files in memory, runs the host program's info command on them and looks
// for expected lines in its output. Info() does the round trip: it writes the bytes to a file in a
// directory named after the process, runs the command, returns its output and leaves the exit
// status in status_. Tests therefore check status_ right after the call it belongs to, as the next
// call overwrites both file and status.
constexpr const char* kBinary = veska_test::kVeskaBinary;

class InfoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kBinary == nullptr) GTEST_SKIP() << "built without the host program";
    dir_ = fs::temp_directory_path() / ("veska_info_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, and then dir_ is still empty and there is nothing
    // to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Info(const module_builder::Bytes& bytes, const std::string& options = "") {
    const fs::path file = dir_ / "song.mod";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the command opens it. S3M songs get the same .mod name, so the command has to tell
    // the format from the contents.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string command =
        std::string(kBinary) + " " + options + " info '" + file.string() + "' 2>&1";
    // The 2>&1 in the command brings error messages into the same string, so a failed run shows
    // its reason in the assertion output.
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    status_ = pclose(pipe);
    return out;
  }

  fs::path dir_;
  // Starts non-zero so that a status that was not set cannot pass for success.
  int status_ = -1;
};

module_builder::ModSample Sample(const std::string& name, std::size_t bytes) {
  module_builder::ModSample s;
  s.name = name;
  s.data.assign(bytes, 0x10);
  return s;
}

TEST_F(InfoCommandTest, DescribesTheSong) {
  module_builder::ModModule song;
  song.title = "info song";
  song.signature = "6CHN";
  song.channels = 6;
  module_builder::ModSample looped = Sample("looped lead", 1000);
  // The loop is given in words and printed in bytes: start 100 * 2 = 200, end (100 + 200) * 2 =
  // 600.
  looped.loopStartWords = 100;
  looped.loopLengthWords = 200;
  looped.finetune = 15;  // -1: C-4 speed 8280
  looped.volume = 48;
  song.samples = {Sample("kick", 2000), looped};
  song.songLength = 3;
  song.orders[0] = 1;
  song.orders[1] = 0;
  song.orders[2] = 1;
  // Positions 3 and 4 hold 0, so the stored rest reads 0 0 1; the listing stops at the last entry
  // that is not zero.
  song.orders[5] = 1;  // left in the table beyond the song's end
  // Sits in pattern 1, which the first order plays, so the whole song runs at 150 while the
  // speed/tempo line still shows the initial 125. The length follows: 192 rows * 6 ticks * 67 / 4
  // = 19296 interrupts of 1193 clocks, at 1193182 clocks a second 19.293 s.
  module_builder::Cell tempo;
  tempo.command = 0xF;
  tempo.info = 150;
  song.patterns = {{}, {tempo}};
  const module_builder::Bytes bytes = module_builder::Build(song);
  const std::string out = Info(bytes);
  ASSERT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("size:        " + std::to_string(bytes.size()) + " bytes\n"),
            std::string::npos)
      << out;
  for (const char* expected : {
           "format:      MOD",
           "tracker:     FastTracker\n",
           "signature:   6CHN",
           "title:       info song",
           "channels:    6",
           "orders:      3: 1 0 1\n",
           "beyond end:  3: 0 0 1 (stored after the song's end, not played)\n",
           "patterns:    2\n",
           "speed/tempo: 6/125\n",
           "card:        14 voices, output 44100 Hz\n",
           "samples:     2 8-bit mono\n",
           "instruments: 31\n",
           "   1  kick                            2000      64           -           -      8363\n",
           "   2  looped lead                     1000      48         200         600      8280\n",
           // Three patterns of 64 rows at tempo 150 (set on the first row): 6 ticks of
           // 67 / 4 interrupts a row.
           "length:      0:19.293 (192 rows)",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << "missing \"" << expected << "\" in\n"
                                                     << out;
  }
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

// An S3M holding every kind of sample, and 16 channels: the card's rate is not a whole number.
TEST_F(InfoCommandTest, NamesTheSampleFormatsAndTheExactRate) {
  module_builder::S3mModule song;
  for (int ch = 0; ch < 16; ++ch) song.channelSettings[static_cast<size_t>(ch)] = ch & 8;
  // A note on the last channel puts all 16 in use. The output rate falls as voices are added:
  // 44100 * 14 / 16 = 38587.5.
  song.patterns[0] = {{.row = 0, .channel = 15, .note = 0x40, .instrument = 1}};
  const auto sample = [](uint8_t flags) {
    module_builder::S3mInstrument ins;
    ins.flags = flags;
    ins.length = 8;
    // The length stays 8 sample frames while the data grows: flag 4 doubles it for 16 bits and
    // flag 2 for stereo, so flags 6 need 8 * 2 * 2 = 32 bytes.
    ins.data.assign(8u * (flags & 4 ? 2 : 1) * (flags & 2 ? 2 : 1), 0x80);
    return ins;
  };
  module_builder::S3mInstrument adlib;
  adlib.type = 2;
  song.instruments = {sample(0), sample(0), sample(4), sample(6), adlib};
  const std::string out = Info(module_builder::Build(song));
  ASSERT_EQ(status_, 0) << out;
  for (const char* expected : {
           "card:        16 voices, output 38587.5 Hz\n",
           "samples:     2 8-bit mono, 1 16-bit mono (played as 8-bit: high bytes), 1 16-bit "
           "stereo (played as 8-bit mono: high bytes, left channel), 1 AdLib (silent",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << "missing \"" << expected << "\" in\n"
                                                     << out;
  }
}

TEST_F(InfoCommandTest, OldFormatAndCardMemory) {
  module_builder::ModModule song;
  song.signature = "";  // the 15-sample format
  // Together 300000 bytes: more than 256 KB (262144) but less than 512 KB (524288), so the memory
  // option alone decides whether the warning appears.
  song.samples = {Sample("a", 100000), Sample("b", 100000), Sample("c", 100000)};
  const std::string big = Info(module_builder::Build(song), "--gus-memory 256");
  ASSERT_EQ(status_, 0) << big;
  EXPECT_NE(big.find("signature:   (none: the 15-sample format)"), std::string::npos) << big;
  EXPECT_NE(big.find("instruments: 15\n"), std::string::npos) << big;
  EXPECT_NE(big.find("warning:     the samples need more than the card's 256 KB"),
            std::string::npos)
      << big;
  const std::string fits = Info(module_builder::Build(song), "--gus-memory 512");
  EXPECT_EQ(fits.find("warning"), std::string::npos) << fits;
}

// What an S3M stores after its song's end: entries that lead to patterns, with the markers
// among them; none when there are only end markers.
TEST_F(InfoCommandTest, ShowsTheOrdersBeyondTheSongsEnd) {
  struct Case {
    std::vector<uint8_t> orders;
    const char* expected;  // nullptr: no such line
  };
  // In the first case the 255 at position 1 ends the song. The listing starts with that marker,
  // shows 255 as "end" and 254 as "+", and drops the closing 255, which leaves three entries. In
  // the second case no pattern follows the end, so the line is left out.
  const Case cases[] = {
      {{0, 255, 254, 0, 255},
       "beyond end:  3: end + 0 (stored after the song's end, not played)\n"},
      {{0, 255, 255, 255}, nullptr},
  };
  for (const Case& c : cases) {
    module_builder::S3mModule song;
    song.orders = c.orders;
    const std::string out = Info(module_builder::Build(song));
    ASSERT_EQ(status_, 0) << out;
    // The text stops at the point, so any minor version of the tracker matches.
    EXPECT_NE(out.find("tracker:     Scream Tracker 3."), std::string::npos) << out;
    if (c.expected != nullptr) {
      EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("beyond end"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace module_player_test
