// The bundled song: our loader and player read it as the peer does, it visits every order
// position that the phase script waits for, and it lasts as long as the presentation needs.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bundled_files.h"
#include "gus/gus.h"
#include "loader/load_module.h"
#include "player/pattern_store.h"
#include "player/player.h"
#include "player/player_state.h"

namespace assets_test {
namespace {

constexpr int kOrders = 14;
constexpr int kInstruments = 11;
constexpr int kChannels = 11;

void LoadBundledSong() {
  veska::GusDetect();
  veska::GusReset();
  veska::PlayerInit();
  veska::LoadModule("veska.wav");
}

TEST(BundledSong, LoadsWithOurLoader) {
  AssetsMachine machine;
  LoadBundledSong();
  ASSERT_EQ(veska::loadError, 0);
  EXPECT_EQ(veska::moduleFormat, 2);
  EXPECT_EQ(veska::orderCount, kOrders);
  EXPECT_EQ(veska::patternCount, kOrders);
  EXPECT_EQ(veska::instrumentCount, kInstruments);
  EXPECT_EQ(veska::channelCount, kChannels);
  // Every channel plays notes, so the commands on each of them are carried out.
  EXPECT_EQ(veska::activeChannels, kChannels);
  EXPECT_EQ(veska::initialSpeed, 6);
  EXPECT_EQ(veska::initialTempo, 125);
  for (int i = 0; i < kOrders; ++i) EXPECT_EQ(veska::orderList[i], i);
  for (int i = 1; i <= kInstruments; ++i) {
    const veska::Instrument& ins = veska::instruments[i];
    EXPECT_EQ(ins.sampleType, 1) << i;
    EXPECT_GT(ins.length, 2u) << i;
    EXPECT_GT(ins.c4Speed, 0u) << i;
    EXPECT_LE(ins.defaultVolume, 64) << i;
    if (ins.loopOn) {
      EXPECT_LT(ins.loopStart, ins.loopEnd) << i;
      EXPECT_LE(ins.loopEnd, ins.length) << i;
    }
  }
}

// The card's output, as a mean square level per stretch of the song that the caller marks.
class LevelMeter : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate) override {
    for (std::size_t i = 0; i < 2 * frameCount; ++i) {
      const double v = frames[i] / 32768.0;
      sum_ += v * v;
      if (frames[i] == 32767 || frames[i] == -32768) ++clipped;
    }
    count_ += 2 * frameCount;
  }
  // The level since the last call.
  double Take() {
    const double level = count_ ? std::sqrt(sum_ / static_cast<double>(count_)) : 0;
    sum_ = 0;
    count_ = 0;
    return level;
  }
  uint64_t clipped = 0;

 private:
  double sum_ = 0;
  uint64_t count_ = 0;
};

// The effects the song is written with, as our loader stores them; S commands by sub-command.
TEST(BundledSong, UsesTheEffectsOurPlayerCarriesOut) {
  AssetsMachine machine;
  LoadBundledSong();
  ASSERT_EQ(veska::loadError, 0);
  std::set<int> used;
  for (int p = 0; p < veska::patternCount; ++p) {
    const veska::PatternCell* cells = veska::patternStore.GetPattern(static_cast<uint16_t>(p));
    ASSERT_NE(cells, nullptr) << p;
    for (int i = 0; i < veska::kRowsPerPattern * veska::channelCount; ++i) {
      const veska::PatternCell& c = cells[i];
      if (c.effect == veska::kEffectNone) continue;
      // 19 and extended 0x are what commands the player does not know become.
      EXPECT_NE(c.effect, veska::kEffectPortaDownExtraFine) << "pattern " << p << " cell " << i;
      if (c.effect == veska::kEffectExtended) {
        EXPECT_NE(c.param >> 4, 0) << "pattern " << p << " cell " << i;
        used.insert(0x100 | (c.param >> 4));
      } else {
        used.insert(c.effect);
      }
    }
  }
  using E = veska::Effect;
  const std::set<int> wanted = {
      E::kEffectArpeggio,
      E::kEffectTonePorta,
      E::kEffectVibrato,
      E::kEffectVibratoVolSlide,
      E::kEffectSetPan,
      E::kEffectSampleOffset,
      E::kEffectSpeedTempo,
      E::kEffectSetSpeed,
      E::kEffectPortaDownFine,
      E::kEffectPortaUpFine,
      E::kEffectVolumeSlideFine,
      E::kEffectRetrigger,
      E::kEffectGlobalVolume,
      0x108,  // panning
      0x106,  // pattern loop (the loader stores SBx as 6x)
      0x10C,  // note cut
      0x10D,  // note delay
      0x10E,  // pattern delay
  };
  for (int effect : wanted) EXPECT_TRUE(used.count(effect)) << "effect " << std::hex << effect;
}

struct PlayedSong {
  std::vector<int> orders;     // order positions in the order they were reached
  std::vector<double> levels;  // the output level over each of them
  double fadedLevel = 0;       // the level over the last rows the script waits for (56..59)
  uint64_t clipped = 0;        // output samples at full scale
  double endOfScript = 0;      // seconds until order 13, row 60
  double length = 0;           // seconds until the song wraps to its start
};

// Plays the song on the emulated card from the start until it comes back to order 0.
PlayedSong PlayWithOurPlayer() {
  AssetsMachine machine;
  LoadBundledSong();
  EXPECT_EQ(veska::loadError, 0);
  LevelMeter meter;
  machine->SetAudioSink(&meter);
  veska::PlayerStart();
  PlayedSong played;
  played.orders.push_back(veska::orderPos);
  bool fading = false;
  constexpr machine::Ticks kStep = machine::kTimerClockHz / 100;
  for (machine::Ticks t = kStep; t < 240ull * machine::kTimerClockHz; t += kStep) {
    machine->Advance(kStep);
    const int order = veska::orderPos, row = veska::row;
    const double seconds = static_cast<double>(t) / machine::kTimerClockHz;
    if (order != played.orders.back()) {
      played.levels.push_back(meter.Take());
      if (order == 0) {
        played.length = seconds;
        break;
      }
      played.orders.push_back(order);
    }
    if (order == 13 && row >= 56 && !fading) {
      fading = true;
      played.levels.push_back(meter.Take());  // order 13 up to row 56
    }
    if (order == 13 && row >= 60 && played.endOfScript == 0) {
      played.endOfScript = seconds;
      played.fadedLevel = meter.Take();
    }
  }
  machine->SetAudioSink(nullptr);
  played.clipped = meter.clipped;
  veska::PlayerStop();
  veska::PlayerUnload();
  return played;
}

// What openmpt123 --info reports, by field name ("Orders", "Duration", ...).
std::optional<std::map<std::string, std::string>> PeerInfo(std::string* all) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command =
      "openmpt123 --info '" + (AssetsDir() / "veska.wav").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::map<std::string, std::string> fields;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    all->append(text);
    const std::size_t dots = text.find("..");
    const std::size_t colon = text.find(": ");
    if (dots == std::string::npos || colon == std::string::npos || dots > colon) continue;
    std::string value = text.substr(colon + 2);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    fields[text.substr(0, dots)] = value;
  }
  pclose(pipe);
  return fields;
}

double ParseDuration(const std::string& text) {  // "01:50.246"
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return -1;
  return std::atof(text.substr(0, colon).c_str()) * 60 + std::atof(text.substr(colon + 1).c_str());
}

TEST(BundledSong, PlaysEveryOrderInTurnForAboutOneMinuteFortyFive) {
  const PlayedSong played = PlayWithOurPlayer();
  std::vector<int> expected;
  for (int i = 0; i < kOrders; ++i) expected.push_back(i);
  EXPECT_EQ(played.orders, expected) << "the phase script waits for each of these in turn";
  EXPECT_GT(played.endOfScript, 100.0);
  EXPECT_LT(played.endOfScript, 115.0);
  EXPECT_GT(played.length, played.endOfScript);

  // Every order makes itself heard, the full beat is louder than the intro, and the finale has
  // faded by the time the presentation ends; the mix leaves the card headroom.
  ASSERT_GE(played.levels.size(), static_cast<std::size_t>(kOrders));
  for (int i = 0; i < kOrders; ++i) EXPECT_GT(played.levels[i], 0.01) << "order " << i;
  EXPECT_GT(played.levels[4], 1.5 * played.levels[0]);
  EXPECT_LT(played.fadedLevel, played.levels[4] / 4);
  EXPECT_EQ(played.clipped, 0u);

  std::string output;
  const auto peer = PeerInfo(&output);
  if (!peer) GTEST_SKIP() << "openmpt123 is not installed";
  for (const char* word : {"arning", "rror"}) {
    EXPECT_EQ(output.find(word), std::string::npos) << output;
  }
  EXPECT_EQ(peer->count("Type") ? peer->at("Type").substr(0, 3) : "", "s3m") << output;
  EXPECT_EQ(std::atoi(peer->count("Orders") ? peer->at("Orders").c_str() : "-1"), kOrders)
      << output;
  EXPECT_EQ(std::atoi(peer->count("Patterns") ? peer->at("Patterns").c_str() : "-1"), kOrders)
      << output;
  EXPECT_EQ(std::atoi(peer->count("Samples") ? peer->at("Samples").c_str() : "-1"), kInstruments)
      << output;
  EXPECT_EQ(std::atoi(peer->count("Channels") ? peer->at("Channels").c_str() : "-1"), kChannels)
      << output;
  const double peerLength = ParseDuration(peer->count("Duration") ? peer->at("Duration") : "");
  EXPECT_NEAR(played.length, peerLength, 0.25) << output;
}

}  // namespace
}  // namespace assets_test
