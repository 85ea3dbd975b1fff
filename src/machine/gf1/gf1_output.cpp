#include "machine/gf1/gf1_output.h"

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

int16_t OutputStage::Clip(float v) {
  if (v >= 32767.0f) {
    if (v > 32767.5f) ++clips_;
    return 32767;
  }
  if (v <= -32768.0f) {
    if (v < -32768.5f) ++clips_;
    return -32768;
  }
  return static_cast<int16_t>(std::lrint(v));
}

// Keeps a decaying filter from sinking into denormal numbers during long silences.
void OutputStage::Flush() {
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(highOut_[c]) < 1e-15f) highOut_[c] = 0;
    if (std::fabs(lowOut_[c]) < 1e-15f) lowOut_[c] = 0;
  }
}

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  if (!analog_) {
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = Clip(mix[i]);
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = mix[2 * i + c];
      highOut_[c] = highPass_ * (highOut_[c] + x - lastIn_[c]);
      lastIn_[c] = x;
      lowOut_[c] += lowPass_ * (highOut_[c] - lowOut_[c]);
      out[2 * i + c] = Clip(lowOut_[c]);
    }
  }
  Flush();
}

void OutputStage::Silence(int16_t* out, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
  if (!analog_) return;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      highOut_[c] = highPass_ * (highOut_[c] - lastIn_[c]);
      lastIn_[c] = 0;
      lowOut_[c] += lowPass_ * (highOut_[c] - lowOut_[c]);
    }
  }
  Flush();
}

}  // namespace machine::gf1
