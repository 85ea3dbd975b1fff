// A render whose WAV passes what a RIFF header can count (4 GiB) is written as RF64, says so,
// and reads back whole; a short one stays a plain WAV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/audio_file_writer.h"
#include "support/module_builder.h"

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

std::string ProbeDuration(const fs::path& path) {
  return Output("timeout 120 ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                path.string() + "' 2>&1");
}

bool HaveFfprobe() {
  return std::system("command -v ffprobe > /dev/null 2>&1") == 0;
}

#ifdef VESKA_BINARY
// A song of one empty pattern, looped: the card has nothing to mix, so the render costs little
// more than the resampling and the writing. At 192 kHz, 5600 s are 4.3 GB of WAV.
TEST(WavPast4GiB, ARenderIsWrittenAsRf64AndReadsBackWithItsWholeDuration) {
  const fs::path dir = fs::temp_directory_path() / ("veska-rf64-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // 4 GB are not left behind, however the test ends.
  struct RemoveWhenDone {
    fs::path dir;
    ~RemoveWhenDone() { fs::remove_all(dir); }
  } removeWhenDone{dir};
  module_builder::ModModule quiet;
  const module_builder::Bytes bytes = module_builder::Build(quiet);
  std::ofstream(dir / "quiet.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const fs::path wav = dir / "big.wav";
  constexpr int kRate = 192000;
  constexpr int kSeconds = 5600;
  const std::string summary =
      Output(std::string("'") + VESKA_BINARY + "' render '" + (dir / "quiet.mod").string() +
             "' -o '" + wav.string() + "' --rate " + std::to_string(kRate) +
             " --loops 1000 --seconds " + std::to_string(kSeconds) + " 2>&1");
  EXPECT_NE(summary.find("5600.00 s (RF64: a WAV past 4 GiB)"), std::string::npos) << summary;
  EXPECT_GT(fs::file_size(wav), uint64_t{1} << 32);
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  const sf_count_t frames = info.frames;
  sf_close(file);
  // A header that lost count can keep ffprobe scanning for minutes: it reads only a good one.
  ASSERT_EQ(frames, sf_count_t{kRate} * kSeconds);
  if (HaveFfprobe()) {
    EXPECT_NEAR(std::stod(ProbeDuration(wav)), kSeconds, 0.01);
  }
}
#endif

TEST(WavPast4GiB, AShortWavStaysAPlainOne) {
  const fs::path path =
      fs::temp_directory_path() / ("veska-plain-" + std::to_string(::getpid()) + ".wav");
  constexpr uint32_t kRate = 8000;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  host::AudioFileWriter small(fd, path, /*flac=*/false, kRate);
  std::vector<int16_t> second(2 * kRate, 5);
  small.Write(second.data(), kRate);
  small.Close();
  EXPECT_FALSE(small.Rf64());
  ::close(fd);
  EXPECT_EQ(Output("head -c 4 '" + path.string() + "'"), "RIFF");
  if (HaveFfprobe()) {
    EXPECT_EQ(ProbeDuration(path).substr(0, 8), "1.000000");
  }
  fs::remove(path);
}

}  // namespace
