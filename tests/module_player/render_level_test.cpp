// The level of veska render: --gain scales the output, --normalize puts the peak at -1 dBFS,
// a render that clipped says so, and a file at the card's own rate says what it holds.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/module_builder.h"

namespace module_player_test {
namespace {

namespace fs = std::filesystem;

#ifdef VESKA_BINARY
constexpr const char* kBinary = VESKA_BINARY;
#else
constexpr const char* kBinary = nullptr;
#endif

struct Samples {
  int rate = 0;
  std::vector<int16_t> values;  // interleaved
  int Peak() const {
    int peak = 0;
    for (int16_t v : values) peak = std::max(peak, std::abs(int{v}));
    return peak;
  }
};

Samples ReadSamples(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  Samples s{info.samplerate, std::vector<int16_t>(static_cast<std::size_t>(info.frames * 2))};
  sf_read_short(f, s.values.data(), static_cast<sf_count_t>(s.values.size()));
  sf_close(f);
  return s;
}

// A chord on four channels of a bright, full-scale sample: well below the rails at the default
// level, far beyond them 24 dB up. With sixteen channels the card runs 16 voices.
module_builder::Bytes Song(int channels) {
  module_builder::ModModule song;
  song.signature = channels == 4 ? "M.K." : std::to_string(channels) + "CH";
  song.channels = channels;
  module_builder::ModSample sample;
  sample.data.resize(4000);
  for (std::size_t i = 0; i < sample.data.size(); ++i) {
    sample.data[i] = static_cast<uint8_t>(i % 40 < 20 ? 127 : -127);
  }
  sample.loopStartWords = 0;
  sample.loopLengthWords = 2000;
  song.samples = {sample};
  const uint16_t periods[] = {428, 339, 285, 214};
  for (int ch = 0; ch < 4; ++ch) {
    song.patterns[0].push_back({.channel = ch, .instrument = 1, .period = periods[ch]});
  }
  return module_builder::Build(song);
}

class RenderLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kBinary == nullptr) GTEST_SKIP() << "built without the host program";
    dir_ = fs::temp_directory_path() / ("veska_level_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Write("song.mod", Song(4));
    Write("wide.mod", Song(16));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void Write(const std::string& name, const module_builder::Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // Renders into out.wav; returns the summary line (stderr).
  std::string Render(const std::string& options, const std::string& module = "song.mod") {
    const std::string command = std::string(kBinary) + " render '" + (dir_ / module).string() +
                                "' -o '" + (dir_ / "out.wav").string() + "' " + options +
                                " 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    status_ = pclose(pipe);
    return out;
  }
  Samples Output() const { return ReadSamples(dir_ / "out.wav"); }

  fs::path dir_;
  int status_ = -1;
};

TEST_F(RenderLevelTest, GainScalesEverySample) {
  const std::string summary = Render("--seconds 3");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_EQ(summary.find("clipped"), std::string::npos) << summary;
  const Samples normal = Output();
  ASSERT_GT(normal.Peak(), 8000);
  for (const char* gain : {"-6", "-20.5", "1.5"}) {
    SCOPED_TRACE(gain);
    Render(std::string("--seconds 3 --gain ") + gain);
    ASSERT_EQ(status_, 0);
    const Samples scaled = Output();
    ASSERT_EQ(scaled.values.size(), normal.values.size());
    const double factor = std::pow(10.0, std::atof(gain) / 20);
    double worst = 0;
    for (std::size_t i = 0; i < normal.values.size(); ++i) {
      worst = std::max(worst, std::fabs(scaled.values[i] - normal.values[i] * factor));
    }
    // The DAC, the analog stage and the resampler each round once, in both renders.
    EXPECT_LE(worst, 1.5 * (1 + factor));
  }
}

TEST_F(RenderLevelTest, NormalizePutsThePeakAtMinusOneDbfs) {
  for (const char* options : {"", "--gain 24", "--no-analog", "--native-rate --gain -30"}) {
    SCOPED_TRACE(options);
    const std::string summary = Render(std::string("--seconds 3 --normalize ") + options);
    ASSERT_EQ(status_, 0) << summary;
    EXPECT_EQ(summary.find("clipped"), std::string::npos) << summary;
    const double peakDb = 20 * std::log10(Output().Peak() / 32768.0);
    EXPECT_NEAR(peakDb, -1.0, 0.1) << summary;
  }
}

TEST_F(RenderLevelTest, ClippingIsReported) {
  const std::string summary = Render("--seconds 3 --gain 24");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_NE(summary.find(" samples clipped ("), std::string::npos) << summary;
  EXPECT_NE(summary.find("--gain"), std::string::npos) << summary;
  EXPECT_EQ(Output().Peak(), 32768);
}

TEST_F(RenderLevelTest, NativeRateFileCarriesTheNearestWholeRate) {
  const std::string summary = Render("--seconds 2 --native-rate", "wide.mod");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_NE(summary.find("at the card's 38587.5 Hz, stored as 38588 Hz"), std::string::npos)
      << summary;
  const Samples native = Output();
  EXPECT_EQ(native.rate, 38588);
  // Two seconds of the card's frames, not of the header's rate.
  EXPECT_EQ(native.values.size() / 2, 77175u);
}

// The stage's response itself is the output stage's own test; here the switch.
TEST_F(RenderLevelTest, AnalogStageIsOnUnlessSwitchedOff) {
  Render("--seconds 1");
  const Samples byDefault = Output();
  Render("--seconds 1 --analog");
  EXPECT_EQ(Output().values, byDefault.values);
  Render("--seconds 1 --no-analog");
  const Samples bare = Output();
  ASSERT_EQ(bare.values.size(), byDefault.values.size());
  EXPECT_NE(bare.values, byDefault.values);
}

}  // namespace
}  // namespace module_player_test
