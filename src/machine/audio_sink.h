// Where the sound card's output goes: the host's player, a capture writer, a test.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // frames interleaved stereo (left, right), 16-bit signed, at rateHz (which follows the card's
  // active-voice count and may change between calls).
  virtual void OnAudio(const int16_t* frames, std::size_t frameCount, uint32_t rateHz) = 0;
};

}  // namespace machine
