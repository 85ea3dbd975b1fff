// The card's output stage: the optional analog path of the line output (AC coupling and the
// gentle low-pass), hard clipping to 16 bits and the clip count.
#pragma once
#include <cstdint>

namespace machine::gf1 {

class OutputStage {
 public:
  OutputStage();

  void SetRate(double rateHz);
  void SetAnalog(bool on);
  bool Analog() const { return analog_; }

  // Turns mixed frames (interleaved left, right, 16-bit full scale) into output frames.
  void Process(const float* mix, int16_t* out, uint32_t frames);
  // Output muted: the frames are 0; the analog path settles on silence behind the mute.
  void Silence(int16_t* out, uint32_t frames);

  uint64_t Clips() const { return clips_; }
  void ResetClips() { clips_ = 0; }

 private:
  void Flush();

  bool analog_ = true;
  float highPass_ = 0;  // pole of the DC blocker
  float lowPass_ = 0;   // smoothing factor of the low-pass
  float lastIn_[2] = {};
  float highOut_[2] = {};
  float lowOut_[2] = {};
  uint64_t clips_ = 0;
};

}  // namespace machine::gf1
