// The veska program run headless on the bundled presentation: what it prints, what it writes,
// and that it writes the same bytes every time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "machine/console.h"
#include "program/run_program.h"

namespace program_test {
namespace {

constexpr double kFrame = 1.0 / 70;  // one frame of the emulated CPU
constexpr int kPhases = 9;

std::string ShotArgs(const std::string& stem) {
  std::string args;
  for (int i = 0; i < kPhases; ++i) {
    char shot[96];
    std::snprintf(shot, sizeof shot, " --screenshot %.3f=%s%d.png", BundledScript().Inside(i),
                  stem.c_str(), i + 1);
    args += shot;
  }
  return args;
}

// The presentation's last words: title, empty line, credits (code page 437 shown as UTF-8).
void ExpectExitText(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u) << out;
  const std::string& title = lines[lines.size() - 3];
  EXPECT_EQ(title.rfind(machine::Cp437ToUtf8("\xED"), 0), 0u) << title;
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "vx6/st3/dp2/mablot.");
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

// One frame inside each phase: none black, no two alike.
void ExpectNinePhases(const std::filesystem::path& dir, const std::string& stem) {
  std::vector<Picture> frames;
  for (int i = 0; i < kPhases; ++i) {
    frames.push_back(ReadPng(dir / (stem + std::to_string(i + 1) + ".png")));
    EXPECT_EQ(frames.back().width, 320);
    EXPECT_EQ(frames.back().height, 200);
    EXPECT_GT(frames.back().LitShare(), 0.05) << "phase " << i + 1 << " is black";
  }
  for (int i = 0; i < kPhases; ++i) {
    for (int j = i + 1; j < kPhases; ++j) {
      EXPECT_FALSE(frames[i] == frames[j]) << "phases " << i + 1 << " and " << j + 1 << " alike";
    }
  }
}

TEST(Capture, BundledPresentationRunsItsScriptTheSameEveryTime) {
  const ScriptTimes& script = BundledScript();
  ASSERT_EQ(script.phaseStarts.size(), 9u);
  ASSERT_GT(script.end, 60.0);

  std::vector<std::filesystem::path> dirs;
  std::vector<ProgramRun> runs;
  for (const char* name : {"first", "second"}) {
    dirs.push_back(TempDir(std::string("script-") + name));
    runs.push_back(RunVeska("--wav sound.wav" + ShotArgs("phase"), dirs.back()));
    ASSERT_EQ(runs.back().code, 0) << runs.back().err;
  }
  ExpectExitText(runs[0].out);
  EXPECT_NE(runs[0].err.find("sound.wav"), std::string::npos) << runs[0].err;

  const Sound sound = ReadSound(dirs[0] / "sound.wav");
  EXPECT_EQ(sound.rate, 48000);
  EXPECT_EQ(sound.channels, 2);
  // The run ends at the first frame after the song reaches order 13, row 60.
  EXPECT_GE(sound.Seconds(), script.end - 1e-3);
  EXPECT_LE(sound.Seconds(), script.end + kFrame + 1e-3);
  for (int i = 0; i < kPhases; ++i) {
    const double to = i + 1 < kPhases ? script.phaseStarts[i + 1] : script.end;
    EXPECT_GT(sound.Rms(script.phaseStarts[i], to), 100.0) << "phase " << i + 1 << " silent";
  }
  ExpectNinePhases(dirs[0], "phase");

  EXPECT_EQ(runs[0].out, runs[1].out);
  EXPECT_TRUE(ReadBytes(dirs[0] / "sound.wav") == ReadBytes(dirs[1] / "sound.wav"))
      << "the sound differs between two runs";
  for (int i = 1; i <= kPhases; ++i) {
    const std::string name = "phase" + std::to_string(i) + ".png";
    EXPECT_TRUE(ReadBytes(dirs[0] / name) == ReadBytes(dirs[1] / name)) << name << " differs";
  }
  for (const auto& dir : dirs) std::filesystem::remove_all(dir);
}

TEST(Capture, WithoutCardRunsEveryPhaseInSilence) {
  const ScriptTimes& script = BundledScript();
  const auto dir = TempDir("no-gus");
  const ProgramRun run = RunVeska("--no-gus --wav quiet.flac" + ShotArgs("quiet"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectExitText(run.out);
  const Sound sound = ReadSound(dir / "quiet.flac");
  EXPECT_GE(sound.Seconds(), script.end - 1e-3);
  EXPECT_LE(sound.Seconds(), script.end + kFrame + 1e-3);
  EXPECT_EQ(sound.Rms(0, sound.Seconds()), 0.0);
  ExpectNinePhases(dir, "quiet");
  std::filesystem::remove_all(dir);
}

// Decodes the frame shown at a time into RGB.
Picture DecodeFrameAt(const std::filesystem::path& file, double seconds) {
  const auto raw = file.parent_path() / "frame.rgb";
  char command[512];
  std::snprintf(command, sizeof command,
                "ffmpeg -v error -y -ss %.3f -i '%s' -frames:v 1 -f rawvideo -pix_fmt rgb24 '%s'",
                seconds, file.c_str(), raw.c_str());
  EXPECT_EQ(std::system(command), 0) << command;
  Picture p;
  p.width = 320;
  p.height = 200;
  const std::string bytes = ReadBytes(raw);
  p.rgb.assign(bytes.begin(), bytes.end());
  EXPECT_EQ(p.rgb.size(), 320u * 200 * 3);
  return p;
}

// Video files, at low frame rates (the encoders are the costly part).
TEST(Capture, VideoFilesHoldTheWholeRun) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "no ffprobe/ffmpeg";
  const ScriptTimes& script = BundledScript();
  const auto dir = TempDir("video");

  // Screenshots at moments where the video has a frame of its own.
  std::vector<double> at;
  std::string shots;
  for (int i = 0; i < kPhases; ++i) {
    at.push_back(std::floor(script.Inside(i) * 10) / 10);
    char shot[64];
    std::snprintf(shot, sizeof shot, " --screenshot %.1f=shot%d.png", at.back(), i + 1);
    shots += shot;
  }
  const ProgramRun mkv = RunVeska("--record run.mkv --video-fps 10" + shots, dir);
  ASSERT_EQ(mkv.code, 0) << mkv.err;
  const std::string video = Probe(dir / "run.mkv",
                                  "stream=codec_name,width,height,sample_aspect_ratio,"
                                  "display_aspect_ratio,r_frame_rate,sample_rate,channels");
  EXPECT_NE(video.find("codec_name=ffv1\nwidth=320\nheight=200\nsample_aspect_ratio=5:6\n"
                       "display_aspect_ratio=4:3\nr_frame_rate=10/1"),
            std::string::npos)
      << video;
  EXPECT_NE(video.find("codec_name=flac\nsample_rate=48000\nchannels=2"), std::string::npos)
      << video;
  EXPECT_NEAR(ProbedDuration(Probe(dir / "run.mkv", "format=duration")), script.end, 0.1 + kFrame);
  // Lossless: the frames decode to exactly what the program drew, in every phase.
  std::vector<Picture> frames;
  for (int i = 0; i < kPhases; ++i) {
    frames.push_back(DecodeFrameAt(dir / "run.mkv", at[i]));
    EXPECT_GT(frames.back().LitShare(), 0.05) << "phase " << i + 1;
    EXPECT_TRUE(frames.back() == ReadPng(dir / ("shot" + std::to_string(i + 1) + ".png")))
        << "the video's frame at " << at[i] << " s is not the one shown then";
  }
  for (int i = 0; i + 1 < kPhases; ++i) EXPECT_FALSE(frames[i] == frames[i + 1]) << i + 1;
  // Groups of frames go to several encoders, slices to several threads of each: another split
  // (two encoders of three threads) writes the same bytes.
  const ProgramRun split = RunVeska("--record split.mkv --video-fps 10 --threads 6", dir);
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_TRUE(ReadBytes(dir / "split.mkv") == ReadBytes(dir / "run.mkv"));

  // A tenth of the display's rate, still declared as an exact fraction.
  const ProgramRun mp4 = RunVeska("--record run.mp4 --video-fps 125875/17960", dir);
  ASSERT_EQ(mp4.code, 0) << mp4.err;
  const std::string h264 =
      Probe(dir / "run.mp4", "stream=codec_name,width,height,display_aspect_ratio,r_frame_rate");
  EXPECT_NE(h264.find("codec_name=h264\nwidth=320\nheight=200\ndisplay_aspect_ratio=4:3\n"
                      "r_frame_rate=25175/3592"),
            std::string::npos)
      << h264;
  EXPECT_NE(h264.find("codec_name=aac"), std::string::npos) << h264;
  EXPECT_NEAR(ProbedDuration(Probe(dir / "run.mp4", "format=duration")), script.end, 0.15);
  std::filesystem::remove_all(dir);
}

// A missing or damaged data file ends the program with the system's own code and message.
TEST(Capture, DamagedDataEndsWithTheSystemsCode) {
  struct Case {
    const char* file;
    int keepBytes;  // -1: remove the file; else keep the first bytes; -2: random bytes
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"veska.dll", -1, 2, "Runtime error 2: file not found: VESKA.DLL"},
      {"veska.ini", -1, 2, "Runtime error 2: file not found: VESKA.INI"},
      {"veska.wav", -1, 2, "Runtime error 2: file not found: VESKA.WAV"},
      {"veska.wav", 20000, 100, "Runtime error 100: disk read error: VESKA.WAV"},
      {"veska.wav", -2, 1, "module load error!"},
  };
  const std::filesystem::path assets = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.keepBytes));
    const auto dir = TempDir("damaged");
    const auto data = dir / "data";
    std::filesystem::create_directories(data);
    for (const char* name : {"veska.dll", "veska.ini", "veska.wav"}) {
      std::filesystem::copy_file(assets / name, data / name);
    }
    const std::string original = ReadBytes(assets / c.file);
    if (c.keepBytes == -1) {
      std::filesystem::remove(data / c.file);
    } else {
      std::string bytes = c.keepBytes >= 0 ? original.substr(0, c.keepBytes) : std::string();
      for (int i = 0; c.keepBytes == -2 && i < 5000; ++i) bytes += static_cast<char>(i * 37 % 251);
      std::ofstream(data / c.file, std::ios::binary) << bytes;
    }
    // A failed run leaves a file of the output's name as it was.
    std::ofstream(dir / "out.wav", std::ios::binary) << "kept";
    const ProgramRun run = RunVeska("--data-dir data --wav out.wav", dir);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(ReadBytes(dir / "out.wav"), "kept");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 4) << "data, out.wav, stdout and stderr, and no more";
    EXPECT_EQ(run.out, std::string(c.message) + "\r\n");
    EXPECT_EQ(run.err,
              "veska: " + std::string(c.message) + " (exit code " + std::to_string(c.code) + ")\n");
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace program_test
