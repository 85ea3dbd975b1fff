// A resampling audio sink with a FIFO of finished output frames: the card's output goes in at
// its own rate, frames at the output rate come out. Single-threaded: the real-time path calls
// it only from the audio callback (which also advances the machine).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/resampler.h"
#include "machine/audio_sink.h"

namespace host {

class AudioFifo : public machine::AudioSink {
 public:
  // The device takes 16-bit samples: a filter made for that precision is all it can keep.
  explicit AudioFifo(uint32_t outputRateHz) : resampler_(outputRateHz, ResamplerQuality::k16Bit) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate rate) override {
    framesIn_ += frameCount;
    resampler_.Process(frames, frameCount, rate.Hz(), buffer_);
  }

  std::size_t Available() const { return (buffer_.size() - readPos_) / 2; }
  uint64_t FramesIn() const { return framesIn_; }

  // Takes count frames (interleaved) into out; fewer when not available. Returns frames taken.
  std::size_t Take(int16_t* out, std::size_t count);

 private:
  Resampler resampler_;
  std::vector<int16_t> buffer_;
  std::size_t readPos_ = 0;
  uint64_t framesIn_ = 0;
};

}  // namespace host
