// veska render as a user runs it: the file holds exactly one pass (or the passes and cut asked
// for) at the rate asked for, and the timeline has one line per row of it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Two orders of 64 rows at speed 6, tempo 125: a row is 6 ticks of 20 interrupts.
constexpr double kRowSeconds = 6 * 20 * 1193.0 / 1193182;
constexpr double kPassSeconds = 128 * kRowSeconds;
constexpr double kCardRate = 617400.0 / 14;  // 4 channels: the card's 14-voice rate

struct Wav {
  int64_t frames = -1;
  int rate = 0;
  int peak = 0;  // the largest sample magnitude
};

Wav ReadWav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  Wav wav{info.frames, info.samplerate, 0};
  std::vector<int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  for (int16_t v : samples) wav.peak = std::max(wav.peak, std::abs(int{v}));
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

}  // namespace
}  // namespace module_player_test
