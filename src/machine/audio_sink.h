// Where the sound card's output goes: the host's player, a capture writer, a test.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine {

// A rate of numerator / divisor frames a second, kept as the fraction so that time can be
// counted exactly: the card's is 617400 / active voices (38587.5 Hz for 16 voices).
struct FrameRate {
  uint32_t numerator = 44100;
  uint32_t divisor = 1;
  double Hz() const { return static_cast<double>(numerator) / divisor; }
  uint32_t NearestHz() const { return (numerator + divisor / 2) / divisor; }
  bool operator==(const FrameRate&) const = default;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // frames interleaved stereo (left, right), 16-bit signed, at rate (which follows the card's
  // active-voice count and may change between calls).
  virtual void OnAudio(const int16_t* frames, std::size_t frameCount, FrameRate rate) = 0;
};

}  // namespace machine
