#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMiddleC = 261.6255653;
constexpr int kDrumRate = 22050;

// Scales to the 8-bit range with a little headroom and stores unsigned.
std::vector<uint8_t> ToUnsigned8(const std::vector<double>& wave) {
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  std::vector<uint8_t> out;
  out.reserve(wave.size());
  for (double v : wave) {
    const long q = std::lround(v / peak * 124.0);
    out.push_back(static_cast<uint8_t>(128 + std::clamp(q, -127L, 127L)));
  }
  return out;
}

// A repeatable noise source, so that every build writes the same bytes.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_;
};

S3mSample OneShot(const char* name, std::vector<double> wave, uint32_t rate, uint8_t volume) {
  // A short fade at the end keeps the sample from ending on a click.
  const std::size_t fade = std::min<std::size_t>(64, wave.size());
  for (std::size_t i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / fade;
  S3mSample s;
  s.name = name;
  s.data = ToUnsigned8(wave);
  s.c4Speed = rate;
  s.volume = volume;
  return s;
}

S3mSample Kick() {
  const int n = kDrumRate * 36 / 100;
  std::vector<double> w(n);
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double freq = 46.0 + 120.0 * std::exp(-t / 0.028);
    phase += kTwoPi * freq / kDrumRate;
    const double body = std::sin(phase) * std::exp(-t / 0.2);
    const double click = std::exp(-t / 0.003) * 0.6;
    w[i] = std::tanh(1.8 * (body + click * std::sin(phase * 3.0)));
  }
  return OneShot("kick", w, kDrumRate, 64);
}

S3mSample Snare() {
  const int n = kDrumRate * 28 / 100;
  std::vector<double> w(n);
  Noise noise(0x51a2e);
  double previous = 0.0, phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double white = noise.Next();
    const double bright = white - 0.6 * previous;  // tilt towards the highs
    previous = white;
    phase += kTwoPi * (185.0 + 60.0 * std::exp(-t / 0.01)) / kDrumRate;
    const double v =
        0.9 * bright * std::exp(-t / 0.11) + 0.9 * std::sin(phase) * std::exp(-t / 0.06);
    w[i] = std::tanh(1.6 * v);  // a little drive for weight
  }
  return OneShot("snare", w, kDrumRate, 60);
}

S3mSample Hat(const char* name, double decay, double seconds, uint32_t seed, uint8_t volume) {
  const int n = static_cast<int>(kDrumRate * seconds);
  std::vector<double> w(n);
  Noise noise(seed);
  double previous = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double white = noise.Next();
    // Metallic partials over high-passed noise.
    const double metal = std::sin(kTwoPi * 6120.0 * t) + std::sin(kTwoPi * 8370.0 * t) * 0.7;
    w[i] = ((white - previous) * 0.8 + metal * 0.25) * std::exp(-t / decay);
    previous = white;
  }
  return OneShot(name, w, kDrumRate, volume);
}

S3mSample Crash() {
  const int n = kDrumRate * 14 / 10;
  std::vector<double> w(n);
  Noise noise(0xc4a5);
  double previous = 0.0;
  const double partials[] = {3150.0, 4470.0, 5230.0, 6980.0, 7710.0};
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double white = noise.Next();
    double metal = 0.0;
    for (double f : partials) metal += std::sin(kTwoPi * f * t);
    const double attack = std::min(1.0, t / 0.004);
    w[i] = attack * ((white - previous) * 0.7 + metal * 0.08) * std::exp(-t / 0.45);
    previous = white;
  }
  return OneShot("crash", w, kDrumRate, 44);
}

// Noise that swells and brightens over two seconds: a simple resonant band sweeping up.
S3mSample Riser() {
  const int rate = 11025;
  const int n = rate * 2;
  std::vector<double> w(n);
  Noise noise(0x7153);
  double low = 0.0, band = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double f = 2.0 * std::sin(std::numbers::pi * (300.0 + 3500.0 * t * t) / rate);
    const double input = noise.Next();
    low += f * band;
    const double high = input - low - 0.35 * band;
    band += f * high;
    w[i] = band * (0.15 + 0.85 * t * t);
  }
  return OneShot("riser", w, rate, 40);
}

// A tom: a pitched thud that sags as it dies; the notes of a fill tune it.
S3mSample Tom() {
  const int n = kDrumRate * 4 / 10;
  std::vector<double> w(n);
  Noise noise(0x70a);
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    phase += kTwoPi * (150.0 + 60.0 * std::exp(-t / 0.05)) / kDrumRate;
    const double skin = std::sin(phase) + 0.25 * std::sin(2.0 * phase);
    w[i] = std::tanh(1.5 * skin * std::exp(-t / 0.16) + 0.3 * noise.Next() * std::exp(-t / 0.01));
  }
  return OneShot("tom", w, kDrumRate, 56);
}

// One cycle of a band-limited sawtooth-like wave whose harmonics fall off above `cutoff`.
double Saw(double phase, double cutoff, int harmonics) {
  double v = 0.0;
  for (int h = 1; h <= harmonics; ++h) {
    const double roll = 1.0 / (1.0 + std::pow(h / cutoff, 4.0));
    v += std::sin(phase * h) * roll / h;
  }
  return v;
}

// Bass: a filtered saw with a sub octave; bright at the attack, then a steady loop.
S3mSample Bass() {
  constexpr int kCycle = 128;
  constexpr int kAttackCycles = 24, kLoopCycles = 4;
  std::vector<double> w;
  for (int c = 0; c < kAttackCycles + kLoopCycles; ++c) {
    const double age = std::min(1.0, static_cast<double>(c) / kAttackCycles);
    const double cutoff = 4.0 + 14.0 * (1.0 - age) * (1.0 - age);
    for (int i = 0; i < kCycle; ++i) {
      const double phase = kTwoPi * i / kCycle;
      w.push_back(Saw(phase, cutoff, 30) + 0.5 * std::sin(phase) * (0.6 + 0.4 * age));
    }
  }
  S3mSample s;
  s.name = "bass";
  s.data = ToUnsigned8(w);
  s.looped = true;
  s.loopStart = kAttackCycles * kCycle;
  s.loopEnd = (kAttackCycles + kLoopCycles) * kCycle;
  s.c4Speed = static_cast<uint32_t>(std::lround(kCycle * kMiddleC));
  s.volume = 48;
  return s;
}

// Sustained voices: several oscillators whose cycle counts over the loop are whole numbers,
// so the loop closes exactly and the slight detuning beats smoothly.
S3mSample Ensemble(const char* name, const std::vector<int>& cyclesPerLoop,
                   const std::vector<double>& levels, double cutoff, int loopLength, uint8_t volume,
                   double pulse) {
  constexpr int kCycle = 64;  // samples per cycle at the nominal pitch
  std::vector<double> w(loopLength, 0.0);
  for (std::size_t o = 0; o < cyclesPerLoop.size(); ++o) {
    for (int i = 0; i < loopLength; ++i) {
      const double phase = kTwoPi * cyclesPerLoop[o] * i / loopLength;
      // Mixing in a saw half a cycle later cancels the even harmonics: a hollow, reedy tone.
      const double saw = Saw(phase, cutoff, 24);
      const double shifted = Saw(phase + std::numbers::pi, cutoff, 24);
      w[i] += levels[o] * (saw - pulse * shifted);
    }
  }
  S3mSample s;
  s.name = name;
  s.data = ToUnsigned8(w);
  s.looped = true;
  s.loopStart = 0;
  s.loopEnd = static_cast<uint32_t>(loopLength);
  s.c4Speed = static_cast<uint32_t>(std::lround(kCycle * kMiddleC));
  s.volume = volume;
  return s;
}

// A plucked bell for the arpeggios: upper partials die away faster than the fundamental.
S3mSample Pluck() {
  constexpr int kCycle = 64;
  const int rate = static_cast<int>(std::lround(kCycle * kMiddleC));
  const int n = rate * 6 / 10;
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = kTwoPi * i / kCycle;
    double v = 0.0;
    for (int h = 1; h <= 10; ++h) v += std::sin(phase * h) / h * std::exp(-t * (2.5 + 3.0 * h));
    v += 0.3 * std::sin(phase * 3.0 + 0.5 * std::sin(phase)) * std::exp(-t * 12.0);
    w[i] = v * std::min(1.0, t / 0.002);
  }
  return OneShot("pluck", w, static_cast<uint32_t>(rate), 44);
}

}  // namespace

std::vector<S3mSample> SynthesiseInstruments() {
  return {
      Kick(),
      Snare(),
      Hat("closed hat", 0.02, 0.08, 0x4a7, 48),
      Hat("open hat", 0.11, 0.36, 0x4a8, 40),
      Bass(),
      Ensemble("pad", {127, 128, 129, 256}, {0.8, 1.0, 0.8, 0.25}, 6.0, 8192, 40, 0.0),
      Ensemble("lead", {128, 129}, {1.0, 0.45}, 9.0, 8192, 46, 0.55),
      Pluck(),
      Crash(),
      Riser(),
      Tom(),
  };
}

}  // namespace assetgen
