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
  // One first-order filter: y = gain * (its input term) + keep * y' (primes: the frame before).
  // Over a group of four frames the feedback is a scan: each frame takes in keep times the
  // frame before (one), then each frame the two before it times keep² (two), and last the
  // output before the group, decayed to each frame (carry). So the feedback is carried once a
  // group. The factors are per frame of the group, the same floats in every code path.
  struct Pole {
    float gain = 0;
    float keep = 0;
    // Frame by frame, each twice (left and right side by side, as the vector lanes hold them).
    float one[8] = {};    // 0, keep, keep, keep
    float two[8] = {};    // 0, 0, keep², keep²
    float carry[8] = {};  // keep, keep², keep³, keep⁴
    void Set(double gainValue, double keepValue);
    void Scan(float x0, float x1, float x2, float x3, float last, float* y) const;
  };

  void Flush();
  // The analog path over any run of frames: the group begun in an earlier call first, then
  // whole groups, then the start of the next. heard false (the muted output) counts no clips.
  void Analog(const float* mix, int16_t* out, uint32_t frames, bool heard);
  // Frames of one group, the group's earlier frames taken from the group begun before.
  void PartGroup(const float* mix, int16_t* out, uint32_t frames, bool heard);
  // The group begun before, worked out from the state before it: each frame's DAC value,
  // coupling output and low-pass output (interleaved left, right).
  void Group(float* dac, float* high, float* low) const;
  // The state after the group's last frame so far (from Group's values) becomes the state
  // before the next group.
  void EndGroup(const float* dac, const float* high, const float* low);
  // A group cut short (the rate changes within it).
  void EndGroupEarly();
  // The whole groups of frames (a multiple of four).
  void GroupsAvx2(const float* mix, int16_t* out, uint32_t frames, bool heard);
  void GroupsSse2(const float* mix, int16_t* out, uint32_t frames, bool heard);

  bool analog_ = true;
  bool avx2_ = false;
  // Both filters are first order, from their analog prototypes by the bilinear transform with
  // the corner prewarped, so the corner lies where it should at every card rate:
  // high-pass y = gain * (x - x') + keep * y', low-pass y = gain * (x + x') + keep * y'.
  Pole high_;
  Pole low_;
  // The state before the group under way (or the next one).
  float dacOut_[2] = {};   // the DAC's last value
  float highOut_[2] = {};  // the coupling's last output
  float lowOut_[2] = {};   // the low-pass's last output
  // The groups lie on the stream, not on the calls: a call that ends within one keeps the mix
  // of its frames so far, and the next call works the same group out again from the start.
  uint32_t pending_ = 0;
  float pendingMix_[8] = {};
  uint64_t clips_ = 0;
  float inputPeak_ = 0;
};

}  // namespace machine::gf1
