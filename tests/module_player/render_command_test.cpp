// veska render as a user runs it: the file holds exactly one pass (or the passes and cut asked
// for) at the rate asked for, and the timeline has one line per row of it. Its level: --gain
// scales the output, --normalize puts the peak at -1 dBFS, a render that clipped says so, and a
// file at the card's own rate says what it holds.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/module_builder.h"
#include "support/veska_binary.h"

namespace module_player_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = veska_test::kVeskaBinary;

// Two orders of 64 rows at speed 6, tempo 125: a row is 6 ticks of 20 interrupts.
constexpr double kRowSeconds = 6 * 20 * 1193.0 / 1193182;
constexpr double kPassSeconds = 128 * kRowSeconds;
constexpr double kCardRate = 617400.0 / 14;  // 4 channels: the card's 14-voice rate

struct Wav {
  int64_t frames = -1;
  int rate = 0;
  int peak = 0;  // the largest sample magnitude
  std::vector<int16_t> samples;
};

Wav ReadWav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  Wav wav{info.frames, info.samplerate, 0, {}};
  wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(f, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
  sf_close(f);
  for (int16_t v : wav.samples) wav.peak = std::max(wav.peak, std::abs(int{v}));
  return wav;
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kBinary == nullptr) GTEST_SKIP() << "built without the host program";
    dir_ = fs::temp_directory_path() / ("veska_render_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    module_builder::ModModule song;
    module_builder::ModSample sample;
    sample.data.assign(2000, 0);
    for (std::size_t i = 0; i < sample.data.size(); ++i)
      sample.data[i] = static_cast<uint8_t>(i * 7);
    song.samples = {sample};
    song.songLength = 2;
    song.orders[1] = 1;
    module_builder::Cell note;
    note.period = 428;
    note.instrument = 1;
    song.patterns = {{note}, {note}};
    const module_builder::Bytes bytes = module_builder::Build(song);
    std::ofstream(dir_ / "song.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  int Render(const std::string& options) {
    const std::string command = std::string(kBinary) + " render '" + (dir_ / "song.mod").string() +
                                "' -o '" + (dir_ / "out.wav").string() + "' " + options +
                                " 2>/dev/null";
    return std::system(command.c_str());
  }

  fs::path dir_;
};

TEST_F(RenderCommandTest, FileHoldsThePassesAndCutAskedFor) {
  struct Case {
    const char* options;
    int rate;
    double seconds;
  };
  const Case cases[] = {
      {"--native-rate", 44100, kPassSeconds},
      {"--native-rate --loops 2", 44100, 3 * kPassSeconds},
      {"--native-rate --seconds 2.5", 44100, 2.5},
      {"--loops 1 --seconds 2.5", 48000, 2.5},
      {"", 48000, kPassSeconds},
      {"--rate 22050", 22050, kPassSeconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Render(c.options), 0);
    const Wav wav = ReadWav(dir_ / "out.wav");
    EXPECT_EQ(wav.rate, c.rate);
    // The card's frames are cut exactly; the resampler may round the end by a frame or two.
    const double expected = c.seconds * (c.rate == 44100 ? kCardRate : c.rate);
    EXPECT_NEAR(static_cast<double>(wav.frames), expected, 2.0);
  }
}

// The song plays its note on channel 0 only.
TEST_F(RenderCommandTest, SoloAndMuteChooseTheVoicesHeard) {
  struct Case {
    const char* options;
    bool heard;
  };
  const Case cases[] = {{"", true},
                        {"--mute 0", false},
                        {"--mute 1", true},
                        {"--solo 0", true},
                        {"--solo 1", false},
                        {"--solo 1 --solo 0", true},
                        {"--solo 1-3", false},
                        {"--solo 2,0", true},
                        {"--mute 1,0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Render(std::string("--native-rate --seconds 1 ") + c.options), 0);
    const Wav wav = ReadWav(dir_ / "out.wav");
    if (c.heard) {
      EXPECT_GT(wav.peak, 1000);
    } else {
      EXPECT_LT(wav.peak, 16);
    }
  }
}

// The module is read once, so it may come down a pipe.
TEST_F(RenderCommandTest, AModuleOnAPipeRendersAsFromItsFile) {
  ASSERT_EQ(Render("--native-rate"), 0);
  const Wav fromFile = ReadWav(dir_ / "out.wav");
  const std::string command = "cat '" + (dir_ / "song.mod").string() + "' | " + kBinary +
                              " render /dev/stdin -o '" + (dir_ / "piped.wav").string() +
                              "' --native-rate 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Wav piped = ReadWav(dir_ / "piped.wav");
  EXPECT_GT(fromFile.peak, 1000);
  EXPECT_EQ(piped.samples, fromFile.samples);
}

TEST_F(RenderCommandTest, TimelineHasOneLinePerRow) {
  const fs::path timeline = dir_ / "rows.tsv";
  ASSERT_EQ(Render("--native-rate --timeline '" + timeline.string() + "'"), 0);
  std::ifstream in(timeline);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "# time_s order pattern row speed tempo");
  int count = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double time = 0;
    int order = 0, pattern = 0, row = 0, speed = 0, tempo = 0;
    fields >> time >> order >> pattern >> row >> speed >> tempo;
    ASSERT_FALSE(fields.fail()) << line;
    SCOPED_TRACE(line);
    EXPECT_EQ(order * 64 + row, count);
    EXPECT_EQ(pattern, order);
    EXPECT_EQ(speed, 6);
    EXPECT_EQ(tempo, 125);
    EXPECT_NEAR(time, count * kRowSeconds, 0.00006);
    ++count;
  }
  EXPECT_EQ(count, 128);
}

// A chord on four channels of a bright, full-scale sample: well below the rails at the default
// level, far beyond them 24 dB up. With sixteen channels the card runs 16 voices.
module_builder::Bytes Chord(int channels) {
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

class RenderLevelTest : public RenderCommandTest {
 protected:
  void SetUp() override {
    RenderCommandTest::SetUp();
    if (dir_.empty()) return;
    Write("chord.mod", Chord(4));
    Write("wide.mod", Chord(16));
  }
  void Write(const std::string& name, const module_builder::Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // Renders into out.wav; returns the summary line (stderr).
  std::string Summary(const std::string& options, const std::string& module = "chord.mod") {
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
  Wav Output() const { return ReadWav(dir_ / "out.wav"); }

  int status_ = -1;
};

TEST_F(RenderLevelTest, GainScalesEverySample) {
  const std::string summary = Summary("--seconds 3");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_EQ(summary.find("clipped"), std::string::npos) << summary;
  const Wav normal = Output();
  ASSERT_GT(normal.peak, 8000);
  for (const char* gain : {"-6", "-20.5", "1.5"}) {
    SCOPED_TRACE(gain);
    Summary(std::string("--seconds 3 --gain ") + gain);
    ASSERT_EQ(status_, 0);
    const Wav scaled = Output();
    ASSERT_EQ(scaled.samples.size(), normal.samples.size());
    const double factor = std::pow(10.0, std::atof(gain) / 20);
    double worst = 0;
    for (std::size_t i = 0; i < normal.samples.size(); ++i) {
      worst = std::max(worst, std::fabs(scaled.samples[i] - normal.samples[i] * factor));
    }
    // The DAC, the analog stage and the resampler each round once, in both renders.
    EXPECT_LE(worst, 1.5 * (1 + factor));
  }
}

TEST_F(RenderLevelTest, NormalizePutsThePeakAtMinusOneDbfs) {
  for (const char* options : {"", "--gain 24", "--no-analog", "--native-rate --gain -30"}) {
    SCOPED_TRACE(options);
    const std::string summary = Summary(std::string("--seconds 3 --normalize ") + options);
    ASSERT_EQ(status_, 0) << summary;
    EXPECT_EQ(summary.find("clipped"), std::string::npos) << summary;
    const double peakDb = 20 * std::log10(Output().peak / 32768.0);
    EXPECT_NEAR(peakDb, -1.0, 0.1) << summary;
  }
}

TEST_F(RenderLevelTest, ClippingIsReported) {
  const std::string summary = Summary("--seconds 3 --gain 24");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_NE(summary.find(" samples clipped ("), std::string::npos) << summary;
  EXPECT_NE(summary.find("--gain"), std::string::npos) << summary;
  EXPECT_EQ(Output().peak, 32768);
}

TEST_F(RenderLevelTest, NativeRateFileCarriesTheNearestWholeRate) {
  const std::string summary = Summary("--seconds 2 --native-rate", "wide.mod");
  ASSERT_EQ(status_, 0) << summary;
  EXPECT_NE(summary.find("at the card's 38587.5 Hz, stored as 38588 Hz"), std::string::npos)
      << summary;
  const Wav native = Output();
  EXPECT_EQ(native.rate, 38588);
  // Two seconds of the card's frames, not of the header's rate.
  EXPECT_EQ(native.samples.size() / 2, 77175u);
}

// The stage's response itself is the output stage's own test; here the switch.
TEST_F(RenderLevelTest, AnalogStageIsOnUnlessSwitchedOff) {
  Summary("--seconds 1");
  const Wav byDefault = Output();
  Summary("--seconds 1 --analog");
  EXPECT_EQ(Output().samples, byDefault.samples);
  Summary("--seconds 1 --no-analog");
  const Wav bare = Output();
  ASSERT_EQ(bare.samples.size(), byDefault.samples.size());
  EXPECT_NE(bare.samples, byDefault.samples);
}

}  // namespace
}  // namespace module_player_test
