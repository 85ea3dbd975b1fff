// A WAV that grows past what a RIFF header can count (4 GiB) is written as RF64 and reads back
// whole; one that stays below is a plain WAV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio_file_writer.h"

namespace {

namespace fs = std::filesystem;

std::string Probe(const fs::path& path) {
  const std::string command =
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path.string() + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

TEST(WavPast4GiB, IsWrittenAsRf64AndReadsBackWithItsWholeDuration) {
  const fs::path path =
      fs::temp_directory_path() / ("veska-rf64-" + std::to_string(::getpid()) + ".wav");
  constexpr uint32_t kRate = 8000;
  // 4 GiB of frames and one second more.
  constexpr uint64_t kFrames = (uint64_t{1} << 30) + kRate;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    host::AudioFileWriter writer(fd, path, /*flac=*/false, kRate);
    std::vector<int16_t> block(std::size_t{1} << 21, 1000);  // a million frames
    for (uint64_t done = 0; done < kFrames;) {
      const auto n = static_cast<std::size_t>(std::min<uint64_t>(block.size() / 2, kFrames - done));
      writer.Write(block.data(), n);
      done += n;
    }
    writer.Close();
    EXPECT_TRUE(writer.Rf64());
    ::close(fd);
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(static_cast<uint64_t>(info.frames), kFrames);
  sf_close(file);
  if (std::system("command -v ffprobe > /dev/null 2>&1") == 0) {
    EXPECT_NEAR(std::stod(Probe(path)), static_cast<double>(kFrames) / kRate, 0.01);
  }
  fs::remove(path);

  // A short one stays a plain WAV.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  host::AudioFileWriter small(fd, path, /*flac=*/false, kRate);
  std::vector<int16_t> second(2 * kRate, 5);
  small.Write(second.data(), kRate);
  small.Close();
  EXPECT_FALSE(small.Rf64());
  ::close(fd);
  EXPECT_EQ(Probe(path).substr(0, 8), "1.000000");
  fs::remove(path);
}

}  // namespace
