// The veska program's command line and its window.
#include <gtest/gtest.h>

#include <cmath>

#include "program/run_program.h"

namespace program_test {
namespace {

TEST(CommandLine, HelpNamesEveryOptionAndVersionItsNumber) {
  const auto dir = TempDir("help");
  const ProgramRun help = RunVeska("--help", dir);
  EXPECT_EQ(help.code, 0);
  for (const char* option :
       {"--data-dir",   "--record", "--wav",           "--screenshot", "--video-fps",
        "--scale",      "--rate",   "--threads",       "--fps",        "--gus-port",
        "--gus-memory", "--no-gus", "--audio-latency", "--fullscreen", "--window",
        "--quit-after", "--start",  "--seconds",       "--end",        "--version",
        "Exit codes",   "F12"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProgramRun version = RunVeska("--version", dir);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("veska ", 0), 0u) << version.out;
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, UsageErrorsGiveCode64AndSayWhy) {
  const auto dir = TempDir("usage");
  const char* lines[] = {
      "--bogus",
      "--record out.avi",
      "--wav out.mp3",
      "--screenshot 12",
      "--screenshot soon=a.png",
      "--gus-port 0x245",
      "--gus-port 0x300",
      "--gus-memory 300",
      "--fps 0",
      "--scale 0",
      "--window --record out.mkv",
      "--seconds nan --wav out.wav",
      "--seconds inf --wav out.wav",
      "--seconds 0 --wav out.wav",
      "--seconds 1e400 --wav out.wav",
      "--start -1 --wav out.wav",
      "--start 30 --end 20 --wav out.wav",
      "--seconds 5 --end 9 --wav out.wav",
      "--screenshot 5=shot.jpg",
      "--screenshot 5=shot",
      "--data-dir no-such-folder --wav out.wav",
      "--record out.mkv --video-fps fast",
  };
  for (const char* line : lines) {
    const ProgramRun run = RunVeska(line, dir);
    EXPECT_EQ(run.code, 64) << line;
    EXPECT_FALSE(run.err.empty()) << line;
    EXPECT_TRUE(run.out.empty()) << line;
  }
  // The screenshot's own name in the message, and no file of that name.
  const ProgramRun jpeg = RunVeska("--screenshot 5=shot.jpg", dir);
  EXPECT_NE(jpeg.err.find("shot.jpg"), std::string::npos) << jpeg.err;
  EXPECT_NE(jpeg.err.find(".png"), std::string::npos) << jpeg.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.jpg"));
  std::filesystem::remove_all(dir);
}

TEST(Window, WithoutDisplaySaysSoInOneLine) {
  const auto dir = TempDir("no-display");
  const ProgramRun run = RunVeska(
      "", dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--record"), std::string::npos) << run.err;
  std::filesystem::remove_all(dir);
}

// The window on a virtual X display. The dummy sound driver stands in for a device: it asks
// for sound at about the real pace, which is all the run needs (nothing here is timed by it).
// The system's display libraries (D-Bus, Mesa) keep allocations to the end on purpose, which a
// leak check in a sanitizer build would report as ours.
std::string OnVirtualDisplay(const std::string& wrapper = "") {
  return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 SDL_AUDIODRIVER=dummy " +
         wrapper + " xvfb-run -a -s '-screen 0 1024x768x24'";
}

TEST(Window, OpensShowsThePresentationAndQuitsCleanly) {
  if (!HaveTool("xvfb-run")) GTEST_SKIP() << "no xvfb-run";
  const auto dir = TempDir("window");
  const ProgramRun run =
      RunVeska("--window --screenshot 3=shown.png --quit-after 4", dir, OnVirtualDisplay());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("screenshot saved to shown.png"), std::string::npos) << run.err;
  const Picture shown = ReadPng(dir / "shown.png");
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(shown.height, 200);
  EXPECT_GT(shown.LitShare(), 0.05) << "the window showed a black frame";
  std::filesystem::remove_all(dir);
}

// --start in the window: the presentation is run ahead unseen and unheard, and the window
// opens on the moment asked for. The frame shown a second later is the capture's of then, give
// or take the frames a real-time display may lag, and not one from the beginning.
TEST(Window, StartsAtTheMomentAskedFor) {
  if (!HaveTool("xvfb-run")) GTEST_SKIP() << "no xvfb-run";
  const auto dir = TempDir("window-start");
  const ProgramRun run =
      // Played from the beginning, the run would last a minute: the time-out says so.
      RunVeska("--window --start 60 --screenshot 61=shown.png --seconds 2", dir,
               OnVirtualDisplay("timeout 40"));
  ASSERT_EQ(run.code, 0) << run.err;
  const ProgramRun shots = RunVeska("--screenshot 1=early.png --screenshot 61=then.png", dir);
  ASSERT_EQ(shots.code, 0) << shots.err;
  const Picture shown = ReadPng(dir / "shown.png");
  const auto distance = [](const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
      sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    }
    return sum;
  };
  EXPECT_LT(distance(shown, ReadPng(dir / "then.png")), distance(shown, ReadPng(dir / "early.png")))
      << "the window showed the beginning, not 61 s";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace program_test
