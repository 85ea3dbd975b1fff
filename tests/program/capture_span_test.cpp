// Captures of a span of the presentation, and video files that are the same on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "program/run_program.h"

namespace program_test {
namespace {

// The frames of a video as one digest each, decoded by ffmpeg.
std::vector<std::string> FrameDigests(const std::filesystem::path& file) {
  const auto list = file.parent_path() / "frames.txt";
  const std::string command = "ffmpeg -v error -i '" + file.string() +
                              "' -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6 > '" +
                              list.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> digests;
  std::string text = ReadBytes(list);
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    digests.push_back(text.substr(at, end - at));
  }
  return digests;
}

// The sound of a file decoded to 16-bit stereo samples.
std::string DecodedSound(const std::filesystem::path& file) {
  const auto raw = file.parent_path() / "sound.raw";
  const std::string command = "ffmpeg -v error -y -i '" + file.string() +
                              "' -map 0:a -f s16le -ac 2 '" + raw.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadBytes(raw);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
  std::vector<std::string> boxes;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
    boxes.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// From 30 s for 10 s, at 10 video frames a second: frames 300 to 399 of a whole capture, and
// its samples from 30 s * 48000 on. Sound and picture of the span are exactly the whole
// capture's, cut at the same moment.
TEST(CaptureSpan, HoldsExactlyWhatAWholeCaptureHoldsThen) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "no ffprobe/ffmpeg";
  const auto dir = TempDir("span");
  const ProgramRun whole = RunVeska("--record whole.mkv --video-fps 10 --wav whole.wav", dir);
  ASSERT_EQ(whole.code, 0) << whole.err;
  struct Case {
    const char* args;
    const char* file;
  };
  const Case cases[] = {
      {"--record span.mkv --video-fps 10 --start 30 --seconds 10", "span.mkv"},
      {"--record span.mp4 --video-fps 10 --start 30 --end 40", "span.mp4"},
      {"--wav span.wav --start 30 --seconds 10", "span.wav"},
  };
  const std::vector<std::string> wholeFrames = FrameDigests(dir / "whole.mkv");
  const std::string wholeSound = DecodedSound(dir / "whole.wav");
  const std::size_t firstByte = 30 * 48000 * 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = RunVeska(c.args, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("10.00 s from 30.00 s"), std::string::npos) << run.err;
    const std::filesystem::path file = dir / c.file;
    EXPECT_NEAR(ProbedDuration(Probe(file, "format=duration")), 10.0, 0.1 + 1e-3);
    const std::string sound = DecodedSound(file);
    const bool lossless = file.extension() != ".mp4";
    if (lossless) {
      EXPECT_EQ(sound.size(), 10u * 48000 * 4);
      EXPECT_TRUE(sound == wholeSound.substr(firstByte, sound.size()))
          << "the span's sound is not the whole capture's from 30 s";
    } else {
      EXPECT_NEAR(double(sound.size()) / (48000 * 4), 10.0, 0.05);
    }
    if (file.extension() == ".mkv") {
      const std::vector<std::string> frames = FrameDigests(file);
      ASSERT_EQ(frames.size(), 100u);
      EXPECT_TRUE(std::equal(frames.begin(), frames.end(), wholeFrames.begin() + 300))
          << "the span's frames are not the whole capture's from 30 s";
    }
  }
  // The first picture of the lossy file is the whole capture's at 30 s, but for coding.
  const std::string first = dir.string() + "/first.rgb";
  const std::string at30 = dir.string() + "/at30.rgb";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + dir.string() +
                         "/span.mp4' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + first + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + dir.string() +
                         "/whole.mkv' -vf select='eq(n\\,300)' -frames:v 1 -f rawvideo "
                         "-pix_fmt rgb24 '" +
                         at30 + "'")
                            .c_str()),
            0);
  const std::string a = ReadBytes(first);
  const std::string b = ReadBytes(at30);
  ASSERT_EQ(a.size(), b.size());
  double difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference += std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
  }
  EXPECT_LT(difference / double(a.size()), 6.0) << "the MP4's first frame is another picture";
  std::filesystem::remove_all(dir);
}

// A span starting past the presentation's end writes nothing and says so.
TEST(CaptureSpan, StartingAfterTheEndIsAFailure) {
  const auto dir = TempDir("span-late");
  const ProgramRun run = RunVeska("--wav late.wav --start 500", dir);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("before --start"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "late.wav"));
  std::filesystem::remove_all(dir);
}

// With a song that never reaches the position the last phase waits for, the presentation
// never ends: a capture without a span stops after an hour of it, finishes its file and says
// why and what to do.
TEST(CaptureSpan, AnUnboundedCaptureOfAPresentationThatNeverEndsStopsAfterAnHour) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "no ffprobe";
  const auto dir = TempDir("hour");
  const auto data = dir / "data";
  std::filesystem::create_directories(data);
  const std::filesystem::path assets = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
  std::filesystem::copy_file(assets / "veska.dll", data / "veska.dll");
  std::filesystem::copy_file(assets / "veska.ini", data / "veska.ini");
  std::filesystem::copy_file(
      std::filesystem::path(VESKA_CORPUS_DIR) / "modules" / "pathogen_music.s3m",
      data / "veska.wav");
  const ProgramRun run = RunVeska("--data-dir data --wav hour.wav --rate 8000", dir);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("after an hour"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("order 13, row 60"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--seconds"), std::string::npos) << run.err;
  EXPECT_NEAR(ProbedDuration(Probe(dir / "hour.wav", "format=duration")), 3600.0, 0.1);
  std::filesystem::remove_all(dir);
}

// The index before the data (a web player starts at once), and the same bytes whatever the
// number of threads asked for: the encoders' own thread counts are fixed.
TEST(CaptureFiles, VideoIsTheSameWhateverTheThreadsAndMp4StartsWithItsIndex) {
  const auto dir = TempDir("threads");
  for (const char* kind : {"mp4", "mkv"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> files;
    for (const char* threads : {"2", "12"}) {
      const std::string name = std::string("t") + threads + "." + kind;
      const ProgramRun run =
          RunVeska("--record " + name + " --seconds 20 --threads " + threads, dir);
      ASSERT_EQ(run.code, 0) << run.err;
      files.push_back(ReadBytes(dir / name));
    }
    EXPECT_TRUE(files[0] == files[1]) << "--threads 2 and --threads 12 differ";
    if (std::string(kind) == "mp4") {
      const std::vector<std::string> boxes = TopLevelBoxes(files[0]);
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
      const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
      ASSERT_NE(moov, boxes.end());
      ASSERT_NE(mdat, boxes.end());
      EXPECT_LT(moov, mdat) << "the index comes after the media data";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace program_test
