// The module player on the page: a MOD or S3M through the presentation's own engine and card,
// played a slice at a time as the page asks for sound, or rendered whole into a WAV file.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "machine/audio_sink.h"

namespace web {

// The card output from the song's first row to the end of one pass (or a cut after a number of
// seconds at the card's rate), as veska render --native-rate writes it.
class SongRecorder : public machine::AudioSink {
 public:
  explicit SongRecorder(std::optional<double> seconds) : seconds_(seconds) {}
  void OnAudio(const int16_t* frames, std::size_t count, machine::FrameRate rate) override;

  bool started = false;
  bool ended = false;
  std::vector<int16_t> samples;   // interleaved stereo
  machine::FrameRate rate{0, 1};  // the rate the song starts with

 private:
  std::optional<double> seconds_;
  std::optional<uint64_t> cut_;
};

// The state the page shows while a module plays, in the order the page reads it.
enum PlayStateField { kOrder, kOrderCount, kPattern, kRow, kSpeed, kTempo, kChannels, kEnded };
using PlayState = std::array<int, kEnded + 1>;  // kEnded: 1 once the song has ended

class PageModule {
 public:
  // Loads name from the current directory; throws host::ModuleError with the native player's
  // message.
  explicit PageModule(const std::filesystem::path& name, std::optional<double> seconds = {});

  // Plays on for about seconds of song; the card's output collects in Sound().
  void Play(double seconds);
  // Renders the rest of the song (or up to seconds more of virtual time); true once it ended.
  bool RenderStep(double seconds);
  std::vector<int16_t>& Sound() { return recorder_.samples; }
  // The card's rate as the song started (to the nearest hertz, as a WAV file holds it).
  uint32_t Rate() const;
  PlayState State() const;
  // Level of each played channel's card voice, 0..1 (its volume while it sounds).
  std::vector<float> Levels();
  // Moves the song to the start of an order position as a position jump would.
  void Seek(int order);
  const std::string& Title() const { return title_; }
  double SecondsPlayed() const;

 private:
  std::unique_ptr<host::ModuleSession> session_;
  SongRecorder recorder_;
  host::PassTracker tracker_{0, 0};
  machine::Ticks begin_ = 0;
  std::string title_;
};

// A 16-bit stereo PCM WAV file holding samples.
std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, uint32_t rateHz);

}  // namespace web
