// The card's output stage: the DAC, which takes the mix as 16-bit values (hard-clipped, the
// clip count kept), and the optional analog path of the line output after it (AC coupling and
// the gentle low-pass of the output amplifier).
#pragma once
#include <cstdint>

namespace machine::gf1 {

class OutputStage {
 public:
  // Corners of the analog path: the coupling capacitor's few hertz, and the low-pass measured
  // on the card's line output (first order).
  static constexpr double kCouplingHz = 5.0;
  static constexpr double kLowPassHz = 8000.0;

  // useAvx2 false keeps to the plain vector code (the same bits, more slowly).
  explicit OutputStage(bool useAvx2 = true);

  void SetRate(double rateHz);
  void SetAnalog(bool on);
  bool Analog() const { return analog_; }

  // Turns mixed frames (interleaved left, right, 16-bit full scale) into output frames.
  void Process(const float* mix, int16_t* out, uint32_t frames);
  // Output muted: the frames are 0; the analog path settles on silence behind the mute.
  void Silence(int16_t* out, uint32_t frames);

  // Output samples (left or right) held at a 16-bit rail: by the DAC, or (rarely, when the
  // analog path overshoots a clipped peak) on their way into 16 bits again.
  uint64_t Clips() const { return clips_; }
  void ResetClips() { clips_ = 0; }
  // The largest magnitude the DAC was given, in 16-bit units (beyond 32767 it clipped).
  float InputPeak() const { return inputPeak_; }

 private:
  void Flush();
  uint32_t ProcessFoursAvx2(const float* mix, int16_t* out, uint32_t frames);

  bool analog_ = true;
  bool avx2_ = false;
  // Both filters are first order, from their analog prototypes by the bilinear transform with
  // the corner prewarped, so the corner lies where it should at every card rate:
  // high-pass y = highGain * (x - x') + highKeep * y', low-pass y = lowGain * (x + x') +
  // lowKeep * y' (primes: the frame before).
  float highGain_ = 0;
  float highKeep_ = 0;
  float lowGain_ = 0;
  float lowKeep_ = 0;
  float dacOut_[2] = {};   // the DAC's last value
  float highOut_[2] = {};  // the coupling's last output
  float lowOut_[2] = {};   // the low-pass's last output
  uint64_t clips_ = 0;
  float inputPeak_ = 0;
};

}  // namespace machine::gf1
