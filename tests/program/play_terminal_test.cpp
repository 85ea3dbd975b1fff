// veska play as a terminal player: the keys do what they say, the status line fits the
// terminal's width and follows its changes, and without a sound device the player says so in
// one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program/run_program.h"
#include "support/module_builder.h"
#include "support/play_on_terminal.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using play_on_terminal::PlayOnTerminal;

// Four channels, four order positions of 64 rows (about 31 s), a note on channel 0 in each.
module_builder::Bytes FourOrderS3m() {
  module_builder::S3mModule m;
  m.orders = {0, 1, 2, 3, 255};
  module_builder::S3mInstrument ins;
  ins.data.assign(4000, 0xA0);
  m.instruments.push_back(ins);
  module_builder::Cell note;
  note.note = 0x40;
  note.instrument = 1;
  m.patterns = {{note}, {note}, {note}, {note}};
  return module_builder::Build(m);
}

std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The status lines drawn from offset on: the pieces between carriage returns that show the
// time, without the erase-to-end-of-line that ends each.
std::vector<std::string> StatusLines(const std::string& log, std::size_t from = 0) {
  std::vector<std::string> lines;
  std::size_t at = log.find('\r', from);
  while (at != std::string::npos) {
    const std::size_t next = log.find_first_of("\r\n", at + 1);
    std::string line = log.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    const std::size_t erase = line.find("\x1b[K");
    if (erase != std::string::npos) line.erase(erase);
    if (line.find(" / ") != std::string::npos) lines.push_back(line);
    at = next == std::string::npos ? next : log.find('\r', next);
  }
  return lines;
}

double SongSeconds(const std::string& status) {
  int minutes = 0;
  double seconds = 0;
  std::sscanf(status.c_str(), "%d:%lf", &minutes, &seconds);
  return minutes * 60 + seconds;
}

class PlayTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("play-terminal");
    std::ofstream(dir_ / "song.s3m", std::ios::binary)
        .write(reinterpret_cast<const char*>(song_.data()),
               static_cast<std::streamsize>(song_.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Log() const { return ReadBytes(dir_ / "log.txt"); }
  // The newest status line once the player has drawn a few after now.
  std::string Settled() {
    const std::size_t from = Log().size();
    for (int i = 0; i < 200; ++i) {
      const auto lines = StatusLines(Log(), from);
      if (lines.size() >= 3) return lines.back();
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no status line drawn:\n" << Log();
    return {};
  }

  module_builder::Bytes song_ = FourOrderS3m();
  fs::path dir_;
};

TEST_F(PlayTerminal, KeysPauseSeekSkipMuteAndQuit) {
  PlayOnTerminal play({"play", (dir_ / "song.s3m").string()}, dir_ / "log.txt", 120);
  ASSERT_TRUE(play.started());
  std::string status = Settled();
  if (Log().find("no sound device") != std::string::npos) GTEST_SKIP() << Log();
  EXPECT_NE(status.find("order 0 "), std::string::npos) << status;

  play.Type(" ");  // pause: the time stands still
  status = Settled();
  EXPECT_NE(status.find("paused"), std::string::npos) << status;
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(SongSeconds(Settled()), SongSeconds(status));
  play.Type(" ");
  EXPECT_EQ(Settled().find("paused"), std::string::npos);

  const double before = SongSeconds(Settled());
  play.Type("\x1b[A");  // up: 10 s on, into order 1
  status = Settled();
  EXPECT_GE(SongSeconds(status), before + 9.5) << status;
  EXPECT_NE(status.find("order 1 "), std::string::npos) << status;
  play.Type("\x1b[B");  // down: 10 s back
  EXPECT_LT(SongSeconds(Settled()), before + 3) << status;

  play.Type("\x1b[C");  // right: the next order position
  play.Type("\x1b[C");
  status = Settled();
  EXPECT_NE(status.find("order 2 "), std::string::npos) << status;
  play.Type("\x1b[D");  // left: the one before
  status = Settled();
  EXPECT_NE(status.find("order 1 "), std::string::npos) << status;

  play.Type("1");  // channel 1 muted: its meter shows the mark
  EXPECT_NE(Settled().find("|\u00b7"), std::string::npos);
  play.Type("1");
  EXPECT_EQ(Settled().find("|\u00b7"), std::string::npos);

  play.Type("-");
  EXPECT_NE(Settled().find("vol 90%"), std::string::npos);

  play.Type("\x1b");  // Esc quits
  EXPECT_EQ(play.Wait(10s), 0) << Log();
}

TEST_F(PlayTerminal, StatusLineFitsTheTerminalAndFollowsItsWidth) {
  PlayOnTerminal play({"play", (dir_ / "song.s3m").string()}, dir_ / "log.txt", 100);
  ASSERT_TRUE(play.started());
  Settled();
  if (Log().find("no sound device") != std::string::npos) GTEST_SKIP() << Log();
  const std::vector<int> widths = {100, 40, 12, 70};
  std::vector<std::pair<std::size_t, std::size_t>> drawn;  // the log's stretch at each width
  for (int width : widths) {
    play.Resize(width);
    std::this_thread::sleep_for(150ms);  // a line or two drawn at the old width
    const std::size_t from = Log().size();
    Settled();
    drawn.emplace_back(from, Log().size());
  }
  play.Type("q");
  EXPECT_EQ(play.Wait(10s), 0);
  const std::string log = Log();
  for (std::size_t i = 0; i < widths.size(); ++i) {
    SCOPED_TRACE(widths[i]);
    const auto lines = StatusLines(log.substr(0, drawn[i].second), drawn[i].first);
    ASSERT_FALSE(lines.empty());
    std::size_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, Columns(line));
    EXPECT_LT(widest, static_cast<std::size_t>(widths[i]));
    // The line uses the room there is: the wide terminals show the meter.
    if (widths[i] >= 70) {
      EXPECT_NE(lines.back().find('|'), std::string::npos) << lines.back();
    }
  }
}

// Several files play in turn: a bad one is reported and passed over, n goes to the next, and
// the code says one failed.
TEST_F(PlayTerminal, APlaylistPassesOverABadFileAndGoesOnWithN) {
  const std::string song = (dir_ / "song.s3m").string();
  PlayOnTerminal play({"play", (dir_ / "missing.mod").string(), song, song}, dir_ / "log.txt");
  ASSERT_TRUE(play.started());
  Settled();
  if (Log().find("no sound device") != std::string::npos) GTEST_SKIP() << Log();
  play.Type("n");
  std::this_thread::sleep_for(300ms);
  Settled();
  play.Type("q");
  EXPECT_EQ(play.Wait(10s), 1) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("veska: " + (dir_ / "missing.mod").string() + ": no such file\n"),
            std::string::npos)
      << log;
  std::size_t playing = 0;
  for (std::size_t at = log.find("veska: playing"); at != std::string::npos;
       at = log.find("veska: playing", at + 1))
    ++playing;
  EXPECT_EQ(playing, 2u) << log;
}

TEST_F(PlayTerminal, WithoutASoundDeviceOneLineAndCode1) {
  const ProgramRun run =
      RunVeska("play song.s3m", dir_, "SDL_AUDIODRIVER=alsa AUDIODEV=veska-no-such-device");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("veska: no sound device", 0), 0u) << run.err;
}

}  // namespace
}  // namespace program_test
