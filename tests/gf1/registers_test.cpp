// The card as the driver finds it: the probe, register writes and read-backs, DRAM, the decode
// that port traces print.
#include <gtest/gtest.h>

#include "card.h"

namespace gf1test {
namespace {

// The driver's probe at a base: reset, poke 0xAA at 0 and 0x55 at 0x100, peek 0.
uint8_t Probe(machine::PortBus& bus, uint16_t base) {
  auto reg8 = [&](uint8_t r, uint8_t v) {
    bus.Out8(base + 0x103, r);
    bus.Out8(base + 0x105, v);
  };
  auto address = [&](uint32_t a) {
    bus.Out8(base + 0x103, 0x43);
    bus.Out16(base + 0x104, static_cast<uint16_t>(a));
    reg8(0x44, static_cast<uint8_t>(a >> 16));
  };
  reg8(0x4C, 0);
  for (int i = 0; i < 14; ++i) bus.In8(base + 0x100);
  reg8(0x4C, 1);
  address(0);
  bus.Out8(base + 0x107, 0xAA);
  address(0x100);
  bus.Out8(base + 0x107, 0x55);
  address(0);
  return bus.In8(base + 0x107);
}

TEST(Gf1Ports, ProbeAnswersAtTheConfiguredBaseOnly) {
  for (uint16_t base : {0x210, 0x240, 0x260}) {
    Card card(256 * 1024, base);
    for (uint16_t other = 0x210; other <= 0x270; other += 0x10) {
      EXPECT_EQ(Probe(card.bus, other), other == base ? 0xAA : 0xFF)
          << "card at " << base << ", probed " << other;
    }
  }
}

TEST(Gf1Ports, NoCardReadsFloatHighEverywhere) {
  machine::PortBus bus;
  EXPECT_EQ(Probe(bus, 0x240), 0xFF);
  for (uint16_t offset = 0; offset < 0x10; ++offset) {
    EXPECT_EQ(bus.In8(0x240 + offset), 0xFF);
    EXPECT_EQ(bus.In8(0x340 + offset), 0xFF);
  }
}

TEST(Gf1Ports, UndefinedAndStatusReads) {
  Card card;
  card.Reset();
  EXPECT_EQ(card.bus.In8(0x240), 0xFF);      // mix control is write-only
  EXPECT_EQ(card.bus.In8(0x246), 0x00);      // nothing pending
  EXPECT_EQ(card.bus.In8(0x340), 0x02);      // MIDI transmitter empty
  EXPECT_EQ(card.bus.In8(0x342), 0xFF);      // voice select is write-only
  EXPECT_EQ(card.Read8(0x8F) & 0xC0, 0xC0);  // no voice interrupt
}

struct RegisterCase {
  uint8_t reg;
  bool wide;
  uint16_t written;
  uint16_t readBack;
};

TEST(Gf1Registers, VoiceRegistersReadBackThroughTheirReadForms) {
  const RegisterCase cases[] = {
      {0x01, true, 0x00C2, 0x00C2},  // frequency
      {0x02, true, 0x1246, 0x1246},  // loop start high
      {0x03, true, 0x8A1F, 0x8A00},  // loop start low keeps 4 fraction bits
      {0x04, true, 0xFFFF, 0x1FFF},  // loop end high: 13 bits
      {0x05, true, 0xFE00, 0xFE00}, {0x06, false, 0x1F, 0x1F},  // ramp rate
      {0x07, false, 0x4E, 0x4E},                                // ramp start
      {0x08, false, 0xFC, 0xFC},                                // ramp end
      {0x09, true, 0x4E0F, 0x4E00},                             // volume: b3-0 unused
      {0x0A, true, 0x0246, 0x0246},                             // position high
      {0x0B, true, 0x8A1F, 0x8A1F},                             // position low: 9 fraction bits
      {0x0C, false, 0x0D, 0x0D},                                // pan
  };
  Card card;
  card.Reset();
  for (const RegisterCase& c : cases) {
    for (uint8_t voice : {0, 3, 31}) {
      card.Voice(voice);
      if (c.wide) {
        card.Reg16(c.reg, c.written);
        EXPECT_EQ(card.Read16(0x80 | c.reg), c.readBack) << "reg " << int{c.reg};
      } else {
        card.Reg8(c.reg, static_cast<uint8_t>(c.written));
        EXPECT_EQ(card.Read8(0x80 | c.reg), c.readBack) << "reg " << int{c.reg};
      }
    }
  }
  // Voices keep their own values.
  card.Voice(0);
  card.Reg16(0x01, 0x1111);
  card.Voice(1);
  card.Reg16(0x01, 0x2222);
  card.Voice(0);
  EXPECT_EQ(card.Read16(0x81), 0x1111);
}

TEST(Gf1Registers, ByteWritesCompleteAWordAtTheHighPort) {
  Card card;
  card.Voice(5);
  card.bus.Out8(0x343, 0x09);
  card.bus.Out8(0x344, 0x34);  // latched only
  EXPECT_EQ(card.gf1.PeekVoiceRegister(5, 0x09), 0x0000);
  card.bus.Out8(0x345, 0x4E);
  EXPECT_EQ(card.Read16(0x89), 0x4E30);

  // A 16-bit write to an 8-bit register gives it the high byte.
  card.bus.Out8(0x343, 0x0C);
  card.bus.Out16(0x344, 0x0900);
  EXPECT_EQ(card.Read8(0x8C), 0x09);
}

TEST(Gf1Registers, SplitAddressReachesTheByte) {
  Card card;
  card.Reset();
  card.Poke(0x12345, 0x40);
  card.Voice(2);
  card.Address(0x0A, 0x12345);
  EXPECT_EQ(card.Read16(0x8A), 0x0246);
  EXPECT_EQ(card.Read16(0x8B), 0x8A00);
  card.Address(0x0A, 0xFFFFF);
  EXPECT_EQ(card.Read16(0x8A), 0x1FFF);
  EXPECT_EQ(card.Read16(0x8B), 0xFE00);

  // A parked voice at 0x12345 sounds that byte.
  card.Address(0x0A, 0x12345);
  card.Reg8(0x0C, 0);
  card.Reg16(0x09, 0xF000);
  card.RunFrames(4);
  EXPECT_EQ(card.sink.Left(3), 0x40 * 256 / 2);
}

TEST(Gf1Registers, StopBitsReadBackAsStopped) {
  Card card;
  card.Reset();
  card.Voice(4);
  card.Reg8(0x00, 0x28);
  EXPECT_EQ(card.Read8(0x80), 0x28);
  card.Reg8(0x00, 0x2A);
  EXPECT_EQ(card.Read8(0x80), 0x2B);
  card.Reg8(0x0D, 0x40);
  EXPECT_EQ(card.Read8(0x8D), 0x40);
  card.Reg8(0x0D, 0x02);
  EXPECT_EQ(card.Read8(0x8D), 0x03);
}

TEST(Gf1Registers, ResetRegisterNeedsRunBeforeEnables) {
  Card card;
  card.Reg8(0x4C, 0);
  card.Reg8(0x4C, 7);
  EXPECT_EQ(card.Read8(0x4C), 0x01);
  card.Reg8(0x4C, 7);
  EXPECT_EQ(card.Read8(0x4C), 0x07);
  card.bus.Out8(0x343, 0x4C);
  EXPECT_EQ(card.bus.In8(0x344), 0x07);
  card.Reg8(0x4C, 6);
  EXPECT_EQ(card.Read8(0x4C), 0x00);

  card.Reset();
  EXPECT_EQ(card.Read8(0x8E), 0xCD);
  EXPECT_EQ(card.gf1.ActiveVoices(), 14u);
  for (unsigned v = 0; v < 14; ++v) {
    EXPECT_EQ(card.gf1.VoiceRegisters(v).volume, 0);
    EXPECT_EQ(card.gf1.VoiceRegisters(v).positionHigh, 0);
    EXPECT_EQ(card.gf1.VoiceRegisters(v).control & 3, 3);
  }
}

TEST(Gf1Dram, InstalledSizeBoundsReadsAndWrites) {
  Card card(256 * 1024);
  card.Poke(0x3FFFF, 0x11);
  card.Poke(0x40000, 0x22);  // beyond the installed memory: dropped
  EXPECT_EQ(card.Peek(0x3FFFF), 0x11);
  EXPECT_EQ(card.Peek(0x40000), 0x00);
  EXPECT_EQ(card.Peek(0x00000), 0x00);  // no mirroring
  card.Poke(0x20000, 0x33);             // upload across a 64 KB boundary
  EXPECT_EQ(card.gf1.PeekDram(0x20000), 0x33);
  // Only 20 address bits reach the memory.
  card.Reg16(0x43, 0x0001);
  card.Reg8(0x44, 0x10);
  card.bus.Out8(0x347, 0x44);
  EXPECT_EQ(card.gf1.PeekDram(0x00001), 0x44);
}

TEST(Gf1Trace, LastDataWriteNamesVoiceRegisterAndValue) {
  using Target = machine::Gf1DataWrite::Target;
  Card card;
  card.Voice(3);
  card.Reg16(0x09, 0x4E00);
  machine::Gf1DataWrite w = card.gf1.LastDataWrite();
  EXPECT_EQ(w.target, Target::kVoiceRegister);
  EXPECT_EQ(w.voice, 3);
  EXPECT_EQ(w.reg, 0x09);
  EXPECT_EQ(w.value, 0x4E00);

  card.Reg8(0x0E, 0xDF);
  w = card.gf1.LastDataWrite();
  EXPECT_EQ(w.target, Target::kGlobalRegister);
  EXPECT_EQ(w.reg, 0x0E);
  EXPECT_EQ(w.value, 0xDF);

  card.Poke(0x1234, 0x7F);
  w = card.gf1.LastDataWrite();
  EXPECT_EQ(w.target, Target::kDram);
  EXPECT_EQ(w.dramAddress, 0x1234u);
  EXPECT_EQ(w.value, 0x7F);
}

}  // namespace
}  // namespace gf1test
