#include "machine/gf1/gf1_output.h"

#include <algorithm>
#include <cmath>

namespace machine::gf1 {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kCouplingHz = 5.0;    // AC-coupled line output
constexpr double kLowPassHz = 8000.0;  // first order, as measured on the card's output
}  // namespace

OutputStage::OutputStage() {
  SetRate(44100.0);
}

void OutputStage::SetRate(double rateHz) {
  highPass_ = static_cast<float>(1.0 / (1.0 + 2.0 * kPi * kCouplingHz / rateHz));
  lowPass_ = static_cast<float>(1.0 - std::exp(-2.0 * kPi * kLowPassHz / rateHz));
}

void OutputStage::SetAnalog(bool on) {
  if (on && !analog_) {
    for (int c = 0; c < 2; ++c) lastIn_[c] = highOut_[c] = lowOut_[c] = 0;
  }
  analog_ = on;
}

namespace {

// Hard clip to 16 bits, rounding to nearest even; branch-free so the plain path vectorizes.
inline int16_t ClipSample(float v, uint32_t& clips) {
  clips += static_cast<uint32_t>(v > 32767.5f) + static_cast<uint32_t>(v < -32768.5f);
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  // Adding and removing 1.5 * 2^23 rounds to an integer in the current (nearest) mode.
  constexpr float kRound = 12582912.0f;
  return static_cast<int16_t>(static_cast<int32_t>((v + kRound) - kRound));
}

}  // namespace

// Keeps a decaying filter from sinking into denormal numbers during long silences.
void OutputStage::Flush() {
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(highOut_[c]) < 1e-15f) highOut_[c] = 0;
    if (std::fabs(lowOut_[c]) < 1e-15f) lowOut_[c] = 0;
  }
}

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  uint32_t clips = 0;
  if (!analog_) {
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = ClipSample(mix[i], clips);
    clips_ += clips;
    return;
  }
  // Written so that each filter's feedback is one multiply and one add per frame.
  const float a = highPass_;
  const float b = lowPass_;
  const float keep = 1.0f - b;
  float last[2] = {lastIn_[0], lastIn_[1]};
  float high[2] = {highOut_[0], highOut_[1]};
  float low[2] = {lowOut_[0], lowOut_[1]};
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = mix[2 * i + c];
      high[c] = a * high[c] + a * (x - last[c]);
      last[c] = x;
      low[c] = keep * low[c] + b * high[c];
      out[2 * i + c] = ClipSample(low[c], clips);
    }
  }
  for (int c = 0; c < 2; ++c) {
    lastIn_[c] = last[c];
    highOut_[c] = high[c];
    lowOut_[c] = low[c];
  }
  clips_ += clips;
  Flush();
}

void OutputStage::Silence(int16_t* out, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
  if (!analog_) return;
  const float keep = 1.0f - lowPass_;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      highOut_[c] = highPass_ * highOut_[c] - highPass_ * lastIn_[c];
      lastIn_[c] = 0;
      lowOut_[c] = keep * lowOut_[c] + lowPass_ * highOut_[c];
    }
  }
  Flush();
}

}  // namespace machine::gf1
