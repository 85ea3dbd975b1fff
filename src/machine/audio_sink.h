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

  // A sink that runs the card's output stage itself (away from the machine's thread) says so
  // here; it is asked once, as it is set. The card then hands it, block by block, the mix its
  // DAC would take, interleaved stereo with the master gain applied (null where the output is
  // muted: the stage's silence), and where it would hand OnAudio the output of the frames given
  // so far, OnDacOutput instead. Meanwhile the card's own stage stands still.
  virtual bool TakesDacInput() const { return false; }
  virtual void OnDacInput(const float* /*mix*/, std::size_t /*frameCount*/, FrameRate /*rate*/) {}
  virtual void OnDacOutput(std::size_t /*frameCount*/, FrameRate /*rate*/) {}
};

}  // namespace machine
