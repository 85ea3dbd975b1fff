// The mixing loops against each other: each wide form (AVX2, AVX-512) adds to the mix exactly
// what the loop every processor runs adds, bit for bit, whatever the start, step, length and
// gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "machine/gf1/gf1_levels.h"
#include "machine/gf1/gf1_voice.h"

namespace {

using machine::gf1::MixConstant8;
using machine::gf1::MixRamping8;
using machine::gf1::WideMixLoops;

// 64 KB of pseudo-random sample bytes; x is the generator's state, moved on past them.
std::vector<int8_t> NoiseSamples(uint32_t& x) {
  std::vector<int8_t> memory(1 << 16);
  for (int8_t& b : memory) {
    x = x * 1103515245 + 12345;
    b = static_cast<int8_t>(x >> 24);
  }
  return memory;
}

struct WideForm {
  const char* name;
  const WideMixLoops* (*loops)();
};
void PrintTo(const WideForm& form, std::ostream* out) {
  *out << form.name;
}

class Gf1MixLoops : public testing::TestWithParam<WideForm> {
 protected:
  void SetUp() override {
    wide_ = GetParam().loops();
    if (wide_ == nullptr) GTEST_SKIP() << "no " << GetParam().name << " here";
  }
  const WideMixLoops* wide_ = nullptr;
};

TEST_P(Gf1MixLoops, ManyAtATimeAddsWhatTheOthersAdd) {
  uint32_t x = 12345;
  const std::vector<int8_t> memory = NoiseSamples(x);
  struct Case {
    uint32_t pos;
    uint32_t step;
    uint32_t frames;
    float left;
    float right;
  };
  std::vector<Case> cases = {
      {0, 512, 64, 0.25f, 0.75f},            // a step of one sample
      {123, 1, 17, 1.0f, 0.0f},              // creeping: one interpolation weight after another
      {5000, 777, 256, 0.3f, 0.31f},         // odd step, a whole block
      {9999, 4095, 7, -0.5f, 2.0f},          // fewer frames than one step of the loop
      {511, 1229, 13, 0.7f, -0.2f},          // four frames' bytes as far apart as one load holds
      {777, 1230, 21, 0.7f, -0.2f},          // just beyond
      {200000, 0u - 777, 64, 0.4f, 0.4f},    // backward
      {200000, 0u - 2048, 13, 0.4f, 0.9f},   // backward, the last frames on their own
      {40000, 0x7FFF, 9, 1e-3f, 1e3f},       // the largest step (frequency control 0xFFFF)
      {0x1FF, 0, 33, 0.5f, 0.5f},            // standing still, fractions left over
      {3000, 700, 40, 1.7e-37f, -3.1e-38f},  // gains next to the denormal numbers
      {4000, 2082, 47, 0.6f, 0.1f},          // sixteen frames' bytes as far apart as one load holds
      {4000, 2083, 47, 0.6f, 0.1f},          // just beyond
      {200000, 0u - 2082, 47, 0.6f, 0.1f},   // both backward
      {200000, 0u - 2083, 47, 0.6f, 0.1f},
  };
  // And steps of every size both ways, runs of any length.
  for (int n = 0; n < 100; ++n) {
    x = x * 1103515245 + 12345;
    const uint32_t distance = (x >> 8) % (n % 2 == 0 ? 2400 : 0x8000);
    x = x * 1103515245 + 12345;
    const uint32_t frames = 1 + (x >> 8) % 300;
    x = x * 1103515245 + 12345;
    const uint32_t pos = (32768 << 9) + (x >> 8) % (1000 << 9);  // 300 frames either way fit
    cases.push_back({pos, n % 3 == 0 ? 0u - distance : distance, frames, 0.3f, -0.8f});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pos " << c.pos << " step " << c.step);
    const int8_t* mem = memory.data();
    std::vector<float> plain(2 * c.frames);
    // Something to add to, of the gains' size.
    for (std::size_t i = 0; i < plain.size(); ++i) {
      plain[i] = 0.125f * static_cast<float>(i) * std::fabs(c.left);
    }
    std::vector<float> wide(plain);
    MixConstant8(mem, c.pos, c.step, c.frames, c.left, c.right, plain.data());
    wide_->constant(mem, c.pos, c.step, c.frames, c.left, c.right, wide.data());
    EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * sizeof(float)), 0);
    // Under a ramp, up or down by a few volume steps a frame.
    const float* amplitude = machine::gf1::kAmplitude.data();
    for (const int32_t volumeStep : {3, -2}) {
      std::vector<float> rampPlain(2 * c.frames, std::fabs(c.left));
      std::vector<float> rampWide(rampPlain);
      MixRamping8(mem, c.pos, c.step, c.frames, amplitude, 2000, volumeStep, c.left, c.right,
                  rampPlain.data());
      wide_->ramping(mem, c.pos, c.step, c.frames, amplitude, 2000, volumeStep, c.left, c.right,
                     rampWide.data());
      EXPECT_EQ(std::memcmp(rampPlain.data(), rampWide.data(), rampPlain.size() * sizeof(float)), 0)
          << "ramp " << volumeStep;
    }
  }
}

// A forward loop mixed in one run, wrapping inside it, against the same loop mixed stretch by
// stretch between its wraps (what the card does without it), steady or under a ramp: the same
// sums bit for bit and the same position after them.
TEST_P(Gf1MixLoops, ALoopInOneRunAddsWhatItsStretchesAdd) {
  uint32_t x = 777;
  const std::vector<int8_t> memory = NoiseSamples(x);
  struct Case {
    uint32_t start, end;  // in 1/512 samples
    uint32_t pos, step, frames;
  };
  std::vector<Case> cases = {
      {100 << 9, 164 << 9, 100 << 9, 777, 256},                 // 64 bytes, wraps every 42 frames
      {100 << 9, (164 << 9) + 37, (163 << 9) + 500, 1200, 13},  // starting at the end, odd end
      {5000 << 9, 8000 << 9, 7990 << 9, 512, 256},              // a long loop, one wrap
      {0, 17 << 9, 3 << 9, 1000, 100},                          // just longer than eight steps
      {0, 80 << 9, 0, 512, 80},    // the run ends where a group's advance meets the end
      {0, 160 << 9, 0, 512, 160},  // the same for a group of sixteen
      {700 << 9, (700 << 9) + 12000, 705 << 9, 1000, 200},  // between eight and sixteen steps
  };
  // And loops of all sizes from just over eight steps, anywhere in them, runs of any length.
  for (int n = 0; n < 200; ++n) {
    x = x * 1103515245 + 12345;
    const uint32_t step = 1 + (x >> 8) % machine::gf1::kNearbyStep;
    x = x * 1103515245 + 12345;
    // Loop points keep 4 fraction bits (multiples of 32).
    const uint32_t length = (8 * step + 32 + (x >> 8) % (n % 2 == 0 ? 40 * step : 200000)) & ~31u;
    x = x * 1103515245 + 12345;
    const uint32_t start = ((x >> 8) % 8000) << 5;
    x = x * 1103515245 + 12345;
    const uint32_t frames = 1 + (x >> 8) % 300;
    x = x * 1103515245 + 12345;
    cases.push_back({start, start + length, start + (x >> 8) % length, step, frames});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.start << ".." << c.end << " from " << c.pos
                                    << " step " << c.step << " frames " << c.frames);
    ASSERT_TRUE(machine::gf1::MixesLoopInOneRun(c.pos, c.step, c.start, c.end));
    const float* amplitude = machine::gf1::kAmplitude.data();
    const int8_t* mem = memory.data();
    // At a steady volume (volume step 0), and under ramps down and up from volume 3000; at
    // usual gains and next to the denormal numbers.
    for (const auto& [volumeStep, left, right] :
         {std::tuple{0, 0.3f, 0.6f}, std::tuple{-3, 0.3f, 0.6f}, std::tuple{1, 0.3f, 0.6f},
          std::tuple{0, 1.7e-37f, -3.1e-38f}, std::tuple{-3, 1.7e-37f, -3.1e-38f}}) {
      SCOPED_TRACE(testing::Message() << "volume step " << volumeStep << " gain " << left);
      std::vector<float> stretches(2 * c.frames, 0.5f * left);  // of the gains' size
      std::vector<float> oneRun(stretches);
      uint32_t pos = c.pos;
      int32_t volume = 3000;
      for (uint32_t done = 0; done < c.frames;) {
        const uint32_t toEnd = (c.end - pos + c.step - 1) / c.step;
        const uint32_t k = std::min(toEnd, c.frames - done);
        float* acc = stretches.data() + 2 * done;
        if (volumeStep == 0) {
          MixConstant8(mem, pos, c.step, k, left, right, acc);
        } else {
          MixRamping8(mem, pos, c.step, k, amplitude, volume, volumeStep, left, right, acc);
        }
        pos += k * c.step;
        if (pos >= c.end) pos -= c.end - c.start;
        volume += static_cast<int32_t>(k) * volumeStep;
        done += k;
      }
      const uint32_t after = volumeStep == 0
                                 ? wide_->loop(mem, c.pos, c.step, c.start, c.end, c.frames, left,
                                               right, oneRun.data())
                                 : wide_->loopRamping(mem, c.pos, c.step, c.start, c.end, c.frames,
                                                      3000, volumeStep, left, right, oneRun.data());
      EXPECT_EQ(std::memcmp(stretches.data(), oneRun.data(), stretches.size() * sizeof(float)), 0);
      EXPECT_EQ(after, pos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Gf1MixLoops,
                         testing::Values(WideForm{"Avx2", &machine::gf1::Avx2MixLoops},
                                         WideForm{"Avx512", &machine::gf1::Avx512MixLoops}),
                         [](const testing::TestParamInfo<WideForm>& form) {
                           return std::string(form.param.name);
                         });

}  // namespace
