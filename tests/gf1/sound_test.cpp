// What the card plays: pitch, loops and one-shot ends, ramps, level laws, output gating, the
// output rate and its timing across calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "card.h"

namespace gf1test {
namespace {

constexpr uint32_t kSample = 0x1000;

// Uploads one period of a sine, `periods` times over, and the byte that follows a seamless
// loop (its first byte again).
void UploadSine(Card& card, uint32_t at, int period, int periods) {
  for (int i = 0; i <= period * periods; ++i) {
    const double phase = 2 * std::numbers::pi * ((i % period) + 0.5) / period;
    card.Poke(at + static_cast<uint32_t>(i),
              static_cast<uint8_t>(std::lround(100 * std::sin(phase))));
  }
}

// Frequency from the rising zero crossings (interpolated between frames) of the left channel.
double MeasuredFrequency(const Capture& sink, std::size_t from, double rate) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < sink.Frames(); ++i) {
    const double a = sink.Left(i - 1);
    const double b = sink.Left(i);
    if (a < 0 && b >= 0) {
      const double t = (i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) / ((last - first) / rate);
}

TEST(Gf1Sound, PitchFollowsFrequencyControlAndActiveVoices) {
  for (int voices : {14, 32}) {
    Card card;
    card.Reset();
    card.SetActiveVoices(voices - 1);
    UploadSine(card, kSample, 32, 2);
    card.StartVoice(0, 8, kSample, kSample, kSample + 64, 194, 0xF000);
    card.Reg8(0x0C, 0);
    const double rate = 617400.0 / voices;
    card.RunTicks(1193182);  // one second
    EXPECT_NEAR(static_cast<double>(card.sink.Frames()), rate, 1.0);
    const double expected = 194 / 1024.0 * rate / 32;
    EXPECT_NEAR(MeasuredFrequency(card.sink, 0, rate), expected, expected * 2e-4)
        << voices << " voices";
  }
}

// The value the card should give for an 8-bit voice at the left pan and volume 0xF00 (0.5),
// playing the bytes of mem at a 20.9 position.
int16_t Expected(const Card& card, uint32_t pos) {
  const int32_t s0 = static_cast<int8_t>(card.gf1.PeekDram(pos >> 9));
  const int32_t s1 = static_cast<int8_t>(card.gf1.PeekDram((pos >> 9) + 1));
  const float s = static_cast<float>(s0 * 512 + (s1 - s0) * static_cast<int32_t>(pos & 511));
  return static_cast<int16_t>(std::lrint(s * (0.5f * 0.5f)));
}

TEST(Gf1Sound, LoopWrapsWithItsOvershootAndNoSeam) {
  Card card;
  card.Reset();
  UploadSine(card, kSample, 32, 2);
  const uint16_t fc = 0x0555;  // 1.333 samples a frame: overshoots the end by varying amounts
  card.StartVoice(0, 8, kSample + 10, kSample, kSample + 64, fc, 0xF000);
  card.Reg8(0x0C, 0);
  const std::size_t frames = 2000;
  card.RunFrames(frames);

  const uint32_t start = kSample << 9;
  const uint32_t length = 64 << 9;
  uint32_t pos = (kSample + 10) << 9;
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(card.sink.Left(i), Expected(card, pos)) << "frame " << i;
    ASSERT_EQ(card.sink.Right(i), 0);
    pos = start + (pos + (fc >> 1) - start) % length;
  }
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x80) & 1, 0);
  EXPECT_EQ((uint32_t{card.Read16(0x8A)} << 16 | card.Read16(0x8B)), pos);
}

TEST(Gf1Sound, BidirectionalLoopReflects) {
  Card card;
  card.Reset();
  card.StartVoice(0, 0x18, kSample, kSample, kSample + 10, 0x0600, 0);
  card.RunFrames(7);  // 1.5 a frame: 10.5 after 7 frames, reflected to 9.5
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x80) & 0x41, 0x40);
  EXPECT_EQ((uint32_t{card.Read16(0x8A)} << 16 | card.Read16(0x8B)), (kSample + 9) << 9 | 256);
}

TEST(Gf1Sound, OneShotStopsAndParksOnItsEnd) {
  Card card;
  card.Reset();
  const uint32_t end = kSample + 30;
  for (uint32_t a = kSample; a < end; ++a) card.Poke(a, 0x10);
  card.Poke(end, 0x40);  // the parked byte
  card.StartVoice(0, 0, kSample, kSample, end, 0x0600, 0xF000);
  card.Reg8(0x0C, 0);
  card.RunFrames(19);  // 18 * 1.5 = 27 < 30: the 20th advance crosses (30)
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x80) & 1, 0);
  card.RunFrames(1);
  EXPECT_EQ(card.Read8(0x80) & 1, 1);
  EXPECT_EQ(card.Read16(0x8A), end >> 7);
  EXPECT_EQ(card.Read16(0x8B), (end & 0x7F) << 9);
  card.RunFrames(100);
  EXPECT_EQ(card.Read16(0x8B), (end & 0x7F) << 9);
  EXPECT_EQ(card.sink.Left(18), 0x10 * 128);
  for (std::size_t i = 20; i < 120; ++i) ASSERT_EQ(card.sink.Left(i), 0x40 * 128) << i;

  // The parked byte sounds at the current volume: silent at volume 0.
  card.Reg16(0x09, 0);
  card.RunFrames(1);
  EXPECT_EQ(card.sink.Left(card.sink.Frames() - 1), 0);
}

TEST(Gf1Sound, BackwardVoicesMirrorTheForwardOnes) {
  struct Case {
    uint8_t mode;
    uint32_t position;  // 20.9 after 7 frames of 1.5 down from start + 10
    bool stopped;
  };
  const Case cases[] = {
      {0x48, (kSample + 9) << 9 | 256, false},  // loop: start - 0.5 wraps to end - 0.5
      {0x40, kSample << 9, true},               // one-shot: parks on its start
  };
  for (const Case& c : cases) {
    Card card;
    card.Reset();
    card.StartVoice(0, c.mode, kSample + 10, kSample, kSample + 10, 0x0600, 0);
    card.RunFrames(7);
    card.Voice(0);
    EXPECT_EQ((uint32_t{card.Read16(0x8A)} << 16 | card.Read16(0x8B)), c.position)
        << "mode " << int{c.mode};
    EXPECT_EQ(card.Read8(0x80) & 1, c.stopped ? 1 : 0) << "mode " << int{c.mode};
  }
}

TEST(Gf1Sound, BackwardStepBelowAddressZeroWrapsAndMissesTheStart) {
  Card card;
  card.Reset();
  card.StartVoice(0, 0x40, 1, 0, 0x100, 0x0600, 0);
  card.RunFrames(1);  // 1 - 1.5 wraps to the top of the 1 MB space
  card.Voice(0);
  EXPECT_EQ(card.Read16(0x8A), 0x1FFF);
  EXPECT_EQ(card.Read16(0x8B), 0xFF00);
  EXPECT_EQ(card.Read8(0x80) & 1, 0);
  card.RunFrames(2);  // and goes on down from there
  EXPECT_EQ(card.Read16(0x8B), 0xF900);
}

TEST(Gf1Sound, RolloverPassesTheEndAndRaisesTheWaveInterrupt) {
  Card card;
  card.Reset();
  card.StartVoice(0, 0x20, kSample, kSample, kSample + 10, 0x0400, 0);
  card.Reg8(0x0D, 0x07);  // ramp stopped, rollover
  card.RunFrames(12);
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x80) & 0x81, 0x80);  // still running, interrupt pending
  EXPECT_EQ(card.Read16(0x8B), ((kSample + 12) & 0x7F) << 9);
  EXPECT_EQ(card.bus.In8(0x246) & 0x20, 0x20);
  EXPECT_EQ(card.Read8(0x8F), 0x60);  // voice 0, wave interrupt
  EXPECT_EQ(card.Read8(0x80) & 0x80, 0);
}

TEST(Gf1Sound, SixteenBitVoicesReadWordsWithinTheirBank) {
  Card card;
  card.Reset();
  const uint32_t word = 0x40000 | 0x1234;  // bank 1
  card.Poke(0x40000 | 0x2468, 0x00);
  card.Poke(0x40000 | 0x2469, 0x20);  // 0x2000
  card.Voice(0);
  card.Reg8(0x00, 0x07);
  card.Address(0x0A, word);
  card.Reg16(0x09, 0xF000);
  card.Reg8(0x0C, 0);
  card.RunFrames(2);
  EXPECT_EQ(card.sink.Left(1), 0x2000 / 2);

  // A looping 16-bit voice reads words too, across its wraps: 0x2000 in every word of the loop.
  for (uint32_t w = word; w <= word + 21; ++w) {
    const uint32_t byte = 0x40000 | ((w & 0x1FFFF) << 1);
    card.Poke(byte, 0x00);
    card.Poke(byte + 1, 0x20);
  }
  card.StartVoice(0, 0x0C, word, word, word + 20, 0x0400, 0xF000);
  const std::size_t from = card.sink.Frames();
  card.RunFrames(100);
  for (std::size_t i = from + 1; i < card.sink.Frames(); ++i) {
    ASSERT_EQ(card.sink.Left(i), 0x2000 / 2) << "frame " << i - from;
  }
}

// A looping voice at frequency 0 stands still: it holds its sample (and takes no step to its
// loop end, which the loop mixed in one run would divide by).
TEST(Gf1Sound, ALoopingVoiceAtFrequencyZeroHoldsItsSample) {
  Card card;
  card.Reset();
  card.Poke(100, 0x40);
  card.Poke(101, 0x40);
  card.StartVoice(0, 0x08, 100, 50, 200, 0x0000, 0xF000);
  const std::size_t from = card.sink.Frames();
  card.RunFrames(100);
  ASSERT_GT(card.sink.Frames(), from + 50);
  EXPECT_NE(card.sink.Left(from + 1), 0);
  for (std::size_t i = from + 1; i < card.sink.Frames(); ++i) {
    ASSERT_EQ(card.sink.Left(i), card.sink.Left(from + 1)) << "frame " << i - from;
  }
}

TEST(Gf1Sound, RampRunsToItsEndAndReportsUntilStopped) {
  Card card;
  card.Reset();
  card.RampVolume(0, 0x4E, 0xFC, 31);
  const int frames = (0xFC0 - 0x4E0 + 30) / 31;  // 90
  card.RunFrames(frames - 1);
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x8D) & 3, 0);
  EXPECT_EQ(card.Read16(0x89), (0x4E0 + (frames - 1) * 31) << 4);
  card.RunFrames(1);
  EXPECT_EQ(card.Read8(0x8D) & 3, 1);
  EXPECT_EQ(card.Read16(0x89), 0xFC00);
  card.RunFrames(500);
  EXPECT_EQ(card.Read8(0x8D) & 3, 1);
  EXPECT_EQ(card.Read16(0x89), 0xFC00);
  card.Reg8(0x0D, 2);
  EXPECT_EQ(card.Read8(0x8D) & 3, 3);

  // Downwards, stepping every 8th frame.
  card.RampVolume(1, 0x80, 0x40, 0x40 | 16);
  card.RunFrames(8 * 64 - 1);
  card.Voice(1);
  EXPECT_EQ(card.Read16(0x89), (0x800 - 63 * 16) << 4);
  EXPECT_EQ(card.Read8(0x8D) & 1, 0);
  card.RunFrames(1);
  EXPECT_EQ(card.Read16(0x89), 0x4000);
  EXPECT_EQ(card.Read8(0x8D) & 0x41, 0x41);
}

// The machine moves the clock on without running the card in between: a read of the ramp
// control still sees the end that the ramp reached meanwhile, and only that.
TEST(Gf1Sound, RampReadAfterTheClockMovedOnSeesTheEndReachedMeanwhile) {
  Card card;
  card.Reset();
  card.RampVolume(0, 0x4E, 0xFC, 31);  // its end in 90 frames, as above
  const Ticks beforeEnd = card.gf1.TimeAfterFrames(89);
  const Ticks atEnd = card.gf1.TimeAfterFrames(90);
  card.clock.Set(beforeEnd);
  card.Voice(0);
  EXPECT_EQ(card.Read8(0x8D) & 3, 0);
  card.clock.Set(atEnd);
  EXPECT_EQ(card.Read8(0x8D) & 3, 1);
  EXPECT_EQ(card.Read16(0x89), 0xFC00);
}

TEST(Gf1Sound, LoopingRampKeepsGoing) {
  Card card;
  card.Reset();
  card.RampVolume(0, 0x40, 0x50, 0x3F);  // up by 63 a frame between 0x400 and 0x500
  card.Reg8(0x0D, 0x18);                 // bidirectional loop
  card.RunFrames(5);                     // 0x400 + 5 * 63 = 0x53B: reflected to 0x4C5, going down
  card.Voice(0);
  EXPECT_EQ(card.Read16(0x89), 0x4C50);
  EXPECT_EQ(card.Read8(0x8D) & 0x41, 0x40);
}

// Steady left and right output of a voice parked on a byte of 0x40.
std::pair<int, int> Level(uint16_t volume, uint8_t pan) {
  Card card;
  card.Reset();
  card.Poke(kSample, 0x40);
  card.Voice(0);
  card.Address(0x0A, kSample);
  card.Reg16(0x09, volume);
  card.Reg8(0x0C, pan);
  card.RunFrames(2);
  return {card.sink.Left(1), card.sink.Right(1)};
}

TEST(Gf1Sound, VolumeLawDoublesPerExponent) {
  const double full = Level(0xFFF0, 0).first;
  EXPECT_NEAR(full, 0x40 * 256 * 0.998, 1);
  EXPECT_NEAR(Level(0xF000, 0).first / full, 0.5, 0.002);
  EXPECT_NEAR(Level(0xE000, 0).first / full, 0.25, 0.002);
  EXPECT_NEAR(Level(0xF800, 0).first / full, 0.75, 0.002);  // linear within an octave
  EXPECT_LT(std::abs(Level(0x0000, 0).first), 1);
}

TEST(Gf1Sound, PanLawIsConstantPowerAndMirrored) {
  EXPECT_EQ(Level(0xF000, 0).second, 0);
  EXPECT_EQ(Level(0xF000, 15).first, 0);
  EXPECT_EQ(Level(0xF000, 0).first, Level(0xF000, 15).second);
  for (uint8_t p = 0; p < 8; ++p) {
    const auto [l, r] = Level(0xF000, p);
    const auto [ml, mr] = Level(0xF000, static_cast<uint8_t>(15 - p));
    EXPECT_EQ(l, mr) << int{p};
    EXPECT_EQ(r, ml) << int{p};
    const double power = (1.0 * l * l + 1.0 * r * r) / (8192.0 * 8192.0);
    EXPECT_NEAR(power, 1.0, 0.02) << int{p};
  }
  const auto [l7, r7] = Level(0xF000, 7);
  EXPECT_NEAR(20 * std::log10(l7 / 8192.0), -2.73, 0.05);
  EXPECT_NEAR(20 * std::log10(r7 / 8192.0), -3.32, 0.05);
}

TEST(Gf1Sound, NoOutputInResetOrWithLineOutputDisabled) {
  struct Case {
    uint8_t reset;
    uint8_t mix;
    bool sounds;
    bool moves;
  };
  const Case cases[] = {
      {0x07, 0x09, true, true},                               // running, DAC on, line out on
      {0x03, 0x08, true, true},   {0x01, 0x09, false, true},  // DAC off: voices move
      {0x00, 0x09, false, false},                             // held: nothing moves
      {0x07, 0x0B, false, true},                              // line output disabled
  };
  for (const Case& c : cases) {
    Card card;
    card.Reset();
    for (uint32_t a = kSample; a < kSample + 200; ++a) card.Poke(a, 0x40);
    card.StartVoice(0, 8, kSample, kSample, kSample + 200, 0x0400, 0xF000);
    card.Reg8(0x4C, c.reset);
    card.bus.Out8(0x240, c.mix);
    card.RunFrames(50);
    int peak = 0;
    for (int16_t s : card.sink.samples) peak = std::max(peak, std::abs(int{s}));
    EXPECT_EQ(peak != 0, c.sounds) << "reset " << int{c.reset} << " mix " << int{c.mix};
    card.Voice(0);
    EXPECT_EQ(card.Read16(0x8B) != 0, c.moves) << "reset " << int{c.reset};
  }
}

TEST(Gf1Sound, OutputRateFollowsActiveVoices) {
  struct Case {
    uint8_t reg;
    uint32_t voices;
  };
  const Case cases[] = {{0xCD, 14}, {0xCF, 16}, {0xD3, 20}, {0xDF, 32}, {0xC0, 14}, {0xC9, 14}};
  for (const Case& c : cases) {
    Card card;
    card.Reset();
    card.Reg8(0x0E, c.reg);
    card.RunFrames(1);  // the frame already due keeps the old period
    const std::size_t before = card.sink.Frames();
    card.RunTicks(10 * 1193182);
    const double expected = 10 * 617400.0 / c.voices;
    EXPECT_NEAR(static_cast<double>(card.sink.Frames() - before), expected, 1.0)
        << "0x0E = " << int{c.reg};
    EXPECT_EQ(card.gf1.ActiveVoices(), c.voices);
    EXPECT_EQ(card.sink.rate, (machine::FrameRate{617400, c.voices}))
        << "the sink is told the exact rate";
  }
}

TEST(Gf1Sound, FrameTimesCarryTheirFractionExactly) {
  // 38587.5 frames a second at 16 voices: 10 s from time 0 hold exactly 385875 frames.
  Card card;
  card.Reg8(0x0E, 0xCF);
  card.RunTo(3);
  for (Ticks t = 3; t < 10 * 1193182; t += 997) card.RunTo(t);
  card.RunTo(10 * 1193182);
  EXPECT_EQ(card.sink.Frames(), 385875u);

  // The time after which a given number of frames are out is the earliest such time.
  for (uint64_t frames : {1, 2, 5, 1000, 12345}) {
    const std::size_t before = card.sink.Frames();
    const Ticks t = card.gf1.TimeAfterFrames(frames);
    card.RunTo(t - 1);
    EXPECT_EQ(card.sink.Frames() - before, frames - 1);
    card.RunTo(t);
    EXPECT_EQ(card.sink.Frames() - before, frames);
  }
}

// Plays a scene with register writes at fixed virtual times, advancing in the given steps.
std::vector<int16_t> Scene(Ticks step) {
  Card card;
  card.gf1.SetAnalogStage(true);
  card.gf1.SetMasterGain(0.5f);
  card.Reset();
  UploadSine(card, kSample, 32, 2);
  for (uint32_t a = 0x2000; a < 0x2400; ++a) card.Poke(a, static_cast<uint8_t>(a * 7));
  struct Write {
    Ticks at;
    int what;
  };
  const Write writes[] = {{0, 0},     {1000, 1},  {5003, 2}, {12000, 3},
                          {20011, 4}, {30000, 5}, {33000, 6}};
  const Ticks end = 40000;
  std::size_t next = 0;
  for (Ticks t = 0;; t = std::min(t + step, end)) {
    while (next < std::size(writes) && writes[next].at <= t) {
      card.RunTo(writes[next].at);
      switch (writes[next].what) {
        case 0:
          card.StartVoice(0, 8, kSample, kSample, kSample + 64, 0x0555, 0xC000);
          card.RampVolume(0, 0xC0, 0xF0, 0x05);
          break;
        case 1:
          card.StartVoice(1, 0, 0x2000, 0x2000, 0x2300, 0x0A33, 0xE000);
          card.RampVolume(1, 0xE0, 0x80, 0x41);
          break;
        case 2:
          card.Voice(0);
          card.Reg8(0x0C, 2);
          card.Reg16(0x01, 0x0321);
          break;
        case 3:
          card.Reg8(0x0E, 0xD3);
          card.StartVoice(17, 0x18, 0x2010, 0x2010, 0x2100, 0x1400, 0xF800);
          break;
        case 4:
          card.Voice(1);
          card.Reg16(0x09, 0xF000);
          break;
        case 5:
          card.Reg8(0x4C, 1);  // DAC off for a while
          break;
        case 6:
          card.Reg8(0x4C, 7);
          break;
      }
      ++next;
    }
    card.RunTo(t);
    if (t == end) break;
  }
  return card.sink.samples;
}

TEST(Gf1Timing, OutputIsTheSameInOneCallOrMany) {
  const std::vector<int16_t> whole = Scene(40000);
  ASSERT_GT(whole.size(), 2000u);
  for (Ticks step : {1, 7, 27, 1500}) {
    EXPECT_EQ(Scene(step), whole) << "steps of " << step;
  }
}

// Random programming (fixed seed) of every voice register, loop points near the top of
// memory, 16-bit voices and bank edges included: stays inside the card's memory and gives the
// same output however the time is cut into calls.
std::vector<int16_t> RandomScene(Ticks step) {
  Card card;
  card.gf1.SetAnalogStage(true);
  card.Reset();
  uint32_t x = 2024;
  auto next = [&x] {
    x = x * 1664525 + 1013904223;
    return x >> 8;
  };
  // Sample data in the first and the last 16 KB; loop points and positions go there.
  for (uint32_t region : {0x00000u, 0xFC000u}) {
    card.Reg8(0x44, static_cast<uint8_t>(region >> 16));
    card.bus.Out8(0x343, 0x43);
    for (uint32_t a = region; a < region + 0x4000; ++a) {
      card.bus.Out16(0x344, static_cast<uint16_t>(a));
      card.bus.Out8(0x347, static_cast<uint8_t>(next()));
    }
  }
  Ticks t = 0;
  for (int i = 0; i < 1500; ++i) {
    const Ticks at = t + next() % 1500;
    while (t + step < at) card.RunTo(t += step);
    card.RunTo(t = at);
    const uint8_t reg = static_cast<uint8_t>(next() % 15);
    const uint16_t value = static_cast<uint16_t>(next());
    card.Voice(static_cast<uint8_t>(next() % 16));
    if (reg == 0x02 || reg == 0x04 || reg == 0x0A) {
      card.Reg16(reg, static_cast<uint16_t>((value & 0x80 ? 0x1F80 : 0) | (value & 0x7F)));
    } else if (machine::gf1::IsWideRegister(reg)) {
      card.Reg16(reg, value);
    } else {
      card.Reg8(reg, static_cast<uint8_t>(value));
    }
  }
  card.RunTo(t + 5000);
  return card.sink.samples;
}

TEST(Gf1Timing, RandomProgrammingIsSafeAndCallSplitInvariant) {
  const std::vector<int16_t> whole = RandomScene(1 << 20);
  EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](int16_t s) { return s != 0; }),
            static_cast<std::ptrdiff_t>(whole.size() / 2));
  EXPECT_EQ(RandomScene(13), whole);
}

TEST(Gf1Output, MasksChooseTheVoicesHeardAndClipsAreCounted) {
  Card card;
  card.Reset();
  for (uint32_t a = kSample; a < kSample + 4; ++a) card.Poke(a, 0x7F);
  for (uint8_t v : {0, 1}) {
    card.Voice(v);
    card.Address(0x0A, kSample);
    card.Reg16(0x09, 0xFFF0);
    card.Reg8(0x0C, v == 0 ? 0 : 15);
  }
  card.gf1.SetSoloMask(1u << 1);
  card.RunFrames(2);
  EXPECT_EQ(card.sink.Left(1), 0);
  EXPECT_GT(card.sink.Right(1), 30000);
  card.gf1.SetSoloMask(0);
  card.gf1.SetMuteMask(1u << 1);
  card.RunFrames(2);
  EXPECT_GT(card.sink.Left(3), 30000);
  EXPECT_EQ(card.sink.Right(3), 0);
  EXPECT_EQ(card.gf1.ClipCount(), 0u);

  card.gf1.SetMuteMask(0);
  card.Voice(1);
  card.Reg8(0x0C, 0);  // both full left: the sum clips
  card.RunFrames(10);
  EXPECT_EQ(card.sink.Left(card.sink.Frames() - 1), 32767);
  EXPECT_EQ(card.gf1.ClipCount(), 10u);
}

TEST(Gf1Output, AnalogStageBlocksDcAndSmoothsTheTop) {
  Card card;
  card.gf1.SetAnalogStage(true);
  card.Reset();
  card.Poke(kSample, 0x40);
  card.Voice(0);
  card.Address(0x0A, kSample);
  card.Reg16(0x09, 0xF000);
  card.Reg8(0x0C, 0);
  card.RunFrames(5);
  EXPECT_GT(card.sink.Left(0), 0);
  EXPECT_LT(card.sink.Left(0), 8192);  // the low-pass takes a few frames to rise
  EXPECT_NEAR(card.sink.Left(4), 8192, 100);
  card.RunTicks(2 * 1193182);
  EXPECT_LT(std::abs(card.sink.Left(card.sink.Frames() - 1)), 10);  // DC decays away
}

}  // namespace
}  // namespace gf1test
