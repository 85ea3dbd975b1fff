// A GF1 card on its own bus and clock, reached through its ports with the driver's register
// sequences, and a sink that keeps what it hears.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"

namespace gf1test {

using machine::Ticks;

class Capture : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate rateHz) override {
    samples.insert(samples.end(), frames, frames + 2 * frameCount);
    rate = rateHz;
    ++calls;
  }
  std::size_t Frames() const { return samples.size() / 2; }
  int16_t Left(std::size_t i) const { return samples[2 * i]; }
  int16_t Right(std::size_t i) const { return samples[2 * i + 1]; }
  std::vector<int16_t> samples;
  machine::FrameRate rate{0, 1};
  int calls = 0;
};

struct Card {
  explicit Card(uint32_t dramBytes = 1024 * 1024, uint16_t basePort = 0x240)
      : base(basePort), gf1(clock, dramBytes) {
    bus.SetClock(&clock);
    gf1.Attach(bus, base);
    gf1.SetSink(&sink);
    // Bare DAC values at unity gain, so levels can be checked exactly.
    gf1.SetAnalogStage(false);
    gf1.SetMasterGain(1.0f);
  }

  // Register access as the driver does it.
  void Voice(uint8_t v) { bus.Out8(base + 0x102, v); }
  void Reg8(uint8_t r, uint8_t v) {
    bus.Out8(base + 0x103, r);
    bus.Out8(base + 0x105, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    bus.Out8(base + 0x103, r);
    bus.Out16(base + 0x104, v);
  }
  uint8_t Read8(uint8_t r) {
    bus.Out8(base + 0x103, r);
    return bus.In8(base + 0x105);
  }
  uint16_t Read16(uint8_t r) {
    bus.Out8(base + 0x103, r);
    const uint8_t lo = bus.In8(base + 0x104);
    return static_cast<uint16_t>(bus.In8(base + 0x105) << 8 | lo);
  }
  void Poke(uint32_t a, uint8_t v) {
    Reg16(0x43, static_cast<uint16_t>(a));
    Reg8(0x44, static_cast<uint8_t>(a >> 16));
    bus.Out8(base + 0x107, v);
  }
  uint8_t Peek(uint32_t a) {
    Reg16(0x43, static_cast<uint16_t>(a));
    Reg8(0x44, static_cast<uint8_t>(a >> 16));
    return bus.In8(base + 0x107);
  }
  void Address(uint8_t high, uint32_t a) {
    Reg16(high, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    Reg16(high + 1, static_cast<uint16_t>((a & 0x7F) << 9));
  }

  void SetActiveVoices(int lastVoice) {
    Reg8(0x0E, static_cast<uint8_t>(lastVoice | 0xC0));
    for (int v = 0; v <= lastVoice; ++v) {
      Voice(static_cast<uint8_t>(v));
      Reg8(0x00, 2);
      Reg8(0x0D, 2);
      Reg16(0x0A, 0);
      Reg16(0x0B, 0);
      Reg16(0x09, 0);
    }
  }
  // The driver's reset: chip held then run, 14 voices parked, DAC and line output on.
  void Reset() {
    Reg8(0x4C, 0);
    Reg8(0x4C, 1);
    Reg8(0x41, 0);
    Reg8(0x41, 0);
    Reg8(0x45, 0);
    Reg8(0x49, 0);
    Reg8(0x0E, 0xCD);
    SetActiveVoices(13);
    bus.In8(base + 0x6);
    Reg8(0x4C, 7);
    bus.Out8(base + 0xF, 5);
    bus.Out8(base + 0x0, 0x0B);
    bus.Out8(base + 0xB, 0);
    bus.Out8(base + 0xF, 0);
    bus.Out8(base + 0x0, 9);
  }
  void StartVoice(uint8_t v, uint8_t mode, uint32_t current, uint32_t loopStart, uint32_t loopEnd,
                  uint16_t frequency, uint16_t volume) {
    Voice(v);
    Reg8(0x0D, 2);
    Reg16(0x09, 0);
    Reg8(0x00, 2);
    Reg16(0x09, volume);
    Reg16(0x01, frequency);
    Address(0x0A, current);
    Address(0x02, loopStart);
    Address(0x04, loopEnd);
    Reg8(0x00, mode & 0xFE);
  }
  void RampVolume(uint8_t v, int16_t from, int16_t to, uint8_t rate) {
    Voice(v);
    Reg8(0x0D, 2);
    Reg16(0x09, static_cast<uint16_t>(from << 8));
    Reg8(0x06, rate);
    uint8_t direction = 0;
    if (!(to > from)) {
      direction = 0x40;
      std::swap(from, to);
    }
    Reg8(0x08, static_cast<uint8_t>(to));
    Reg8(0x07, static_cast<uint8_t>(from));
    Reg8(0x0D, direction);
  }

  // Advances the clock as the machine does: the card first, then the time.
  void RunTo(Ticks t) {
    gf1.RunUntil(t);
    clock.Set(t);
  }
  void RunTicks(Ticks dt) { RunTo(clock.Now() + dt); }
  // Advances until exactly `frames` more frames have been produced.
  void RunFrames(std::size_t frames) {
    const std::size_t before = sink.Frames();
    RunTo(gf1.TimeAfterFrames(frames));
    EXPECT_EQ(sink.Frames(), before + frames) << "frames produced";
  }

  uint16_t base;
  machine::Clock clock;
  machine::PortBus bus;
  machine::Gf1 gf1;
  Capture sink;
};

}  // namespace gf1test
