// Voice programming as port traces, with the interrupt flag seen at every access.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gus/gus.h"
#include "platform/interrupts.h"
#include "player/player_state.h"
#include "port_trace.h"

namespace {

// The player hands the driver its channels' card volumes this way.
uint16_t ChannelCardVolume(uint8_t voice) {
  return veska::channels[voice].gusVolume;
}

using gus_test::DriverFixture;
using gus_test::Expected;
using gus_test::ScriptedCard;

// Port variables at 0x240, gusBasePort at 0x250: shows which operations use which.
constexpr uint16_t kVariablesBase = 0x240;
// The two bases differ by 0x10, so a register select shows as port 343 when it goes by the
// variables and as 353 when it goes by gusBasePort.
constexpr uint16_t kBase = 0x250;

// One driver call with the trace it must leave. The field masked is the state of the interrupt
// flag expected at every access when the call begins with interrupts on.
struct VoiceCase {
  const char* name;
  std::function<void()> call;
  Expected expected;
  bool masked;
};

// The calls are stored as lambdas and run only later, once the test has built a fixture and set
// the ports; the expected traces are complete as soon as the list is built.
std::vector<VoiceCase> VoiceCases() {
  const uint16_t b = kVariablesBase;
  std::vector<VoiceCase> cases;
  // An address is split over two registers: the high one takes address >> 7, the low one takes the
  // bottom seven bits shifted left by 9. For 0x12345 that is 0x246 and 0x45 << 9 = 0x8A00. The
  // volume is first written as 0 and gets its real value only after the write of 2 to register
  // 0x00; the mode comes last, when position and loop are in place.
  cases.push_back({"start, mode 9 clears bit 0",
                   [] { veska::GusStartVoice(3, 9, 0x12345, 0x100, 0xFFFFF, 0x1234, 0x4E00); },
                   Expected(b)
                       .Voice(3)
                       .W8(0x0D, 2)
                       .W16(0x09, 0)
                       .W8(0x00, 2)
                       .W16(0x09, 0x4E00)
                       .W16(0x01, 0x1234)
                       .W16(0x0A, 0x246)
                       .W16(0x0B, 0x8A00)
                       .W16(0x02, 0x002)
                       .W16(0x03, 0x0000)
                       .W16(0x04, 0x1FFF)
                       .W16(0x05, 0xFE00)
                       .W8(0x00, 8),
                   true});
  // Addresses below 128 fit wholly in the low register: 2 gives 0 and 0x0400. The loop end 0x81
  // just crosses over and gives 1 and 0x0200.
  cases.push_back({"start, mode 0", [] { veska::GusStartVoice(31, 0, 2, 2, 0x81, 0x400, 0xFFFF); },
                   Expected(b)
                       .Voice(31)
                       .W8(0x0D, 2)
                       .W16(0x09, 0)
                       .W8(0x00, 2)
                       .W16(0x09, 0xFFFF)
                       .W16(0x01, 0x400)
                       .W16(0x0A, 0)
                       .W16(0x0B, 0x0400)
                       .W16(0x02, 0)
                       .W16(0x03, 0x0400)
                       .W16(0x04, 0x001)
                       .W16(0x05, 0x0200)
                       .W8(0x00, 0),
                   true});
  // Setting a loop touches neither frequency nor volume, unlike a start. Bit 0 of the mode is
  // cleared here too, so the last write repeats the 2 of the first.
  cases.push_back({"loop, mode 3 written as 2",
                   [] { veska::GusSetVoiceLoop(5, 3, 0xFFFFF, 0x12345, 0x1FFFFF); },
                   Expected(b)
                       .Voice(5)
                       .W8(0x00, 2)
                       .W16(0x0A, 0x1FFF)
                       .W16(0x0B, 0xFE00)
                       .W16(0x02, 0x246)
                       .W16(0x03, 0x8A00)
                       .W16(0x04, 0x1FFF)  // bits from 20 up are dropped
                       .W16(0x05, 0xFE00)
                       .W8(0x00, 2),
                   true});
  cases.push_back({"position 0x12345", [] { veska::GusSetVoicePosition(7, 0x12345); },
                   Expected(b).Voice(7).W16(0x0A, 0x246).W16(0x0B, 0x8A00), true});
  cases.push_back({"position 0xFFFFF", [] { veska::GusSetVoicePosition(0, 0xFFFFF); },
                   Expected(b).Voice(0).W16(0x0A, 0x1FFF).W16(0x0B, 0xFE00), true});
  cases.push_back({"frequency", [] { veska::GusSetVoiceFrequency(2, 0xABCD); },
                   Expected(b).Voice(2).W16(0x01, 0xABCD), true});
  // Register 0x0D is written before the volume register, as in the start, stop and ramp traces.
  cases.push_back({"volume", [] { veska::GusSetVoiceVolume(9, 0xFC00); },
                   Expected(b).Voice(9).W8(0x0D, 2).W16(0x09, 0xFC00), true});
  cases.push_back(
      {"pan", [] { veska::GusSetVoicePan(4, 15); }, Expected(b).Voice(4).W8(0x0C, 15), true});
  // Start and loop clear bit 0 of the mode, but this call writes 0x0B unchanged.
  cases.push_back({"mode goes by gusBasePort, bit 0 kept", [] { veska::GusSetVoiceMode(6, 0x0B); },
                   Expected(kBase).Voice(6).W8(0x00, 0x0B), true});
  // The arguments are voice, starting volume, final volume and rate. The start value goes to the
  // high byte of the volume register, so 0x4E is written as 0x4E00. Register 0x07 takes the
  // smaller of the two volumes and 0x08 the larger, whichever way the ramp runs; the direction is
  // given only by the last write, 0x00 for up.
  cases.push_back({"ramp up", [] { veska::GusRampVolume(1, 0x4E, 0xF0, 0x1F); },
                   Expected(b)
                       .Voice(1)
                       .W8(0x0D, 2)
                       .W16(0x09, 0x4E00)
                       .W8(0x06, 0x1F)
                       .W8(0x08, 0xF0)
                       .W8(0x07, 0x4E)
                       .W8(0x0D, 0x00),
                   false});
  // Going from 0x40 down to 0x20 swaps the bounds, so 0x08 holds the start and 0x07 the end, and
  // the last write becomes 0x40.
  cases.push_back({"ramp down", [] { veska::GusRampVolume(1, 0x40, 0x20, 0x3F); },
                   Expected(b)
                       .Voice(1)
                       .W8(0x0D, 2)
                       .W16(0x09, 0x4000)
                       .W8(0x06, 0x3F)
                       .W8(0x08, 0x40)
                       .W8(0x07, 0x20)
                       .W8(0x0D, 0x40),
                   false});
  // Only a final volume strictly above the start counts as up, so equal volumes take the 0x40
  // branch.
  cases.push_back({"ramp between equal volumes goes down",
                   [] { veska::GusRampVolume(8, 0x90, 0x90, 1); },
                   Expected(b)
                       .Voice(8)
                       .W8(0x0D, 2)
                       .W16(0x09, 0x9000)
                       .W8(0x06, 1)
                       .W8(0x08, 0x90)
                       .W8(0x07, 0x90)
                       .W8(0x0D, 0x40),
                   false});
  return cases;
}

TEST(VoiceProgramming, EachOperationWritesItsRegistersInOrder) {
  for (const VoiceCase& c : VoiceCases()) {
    SCOPED_TRACE(c.name);
    DriverFixture fixture;
    // The ports are set after the fixture is built, because its constructor puts its own values in
    // them.
    veska::gusBasePort = kBase;
    DriverFixture::SetPortVariables(kVariablesBase);
    c.call();
    EXPECT_EQ(fixture.recorder->lines, c.expected.lines);
    // Masked: every access with interrupts off, and on again afterwards. Otherwise the
    // operation leaves the flag alone, whichever way it was.
    const std::vector<bool> all(c.expected.lines.size(), c.masked);
    EXPECT_EQ(fixture.recorder->masked, all);
    EXPECT_FALSE(gus_test::InterruptsMasked(*fixture.machine));
    // An unmasked operation passes the first run even if it turned interrupts on itself. The
    // second run starts with them off and so shows that it neither enables them during the
    // accesses nor leaves them enabled.
    if (!c.masked) {
      fixture.recorder->Clear();
      platform::DisableInterrupts();
      c.call();
      EXPECT_EQ(fixture.recorder->masked, std::vector<bool>(c.expected.lines.size(), true));
      EXPECT_TRUE(gus_test::InterruptsMasked(*fixture.machine));
      platform::EnableInterrupts();
    }
  }
}

// The value written is the control byte read, with bit 5 cleared and bits 0 and 1 set: 0x28
// becomes 0x08 and then 0x0B, and 0xFF becomes 0xDF.
TEST(VoiceProgramming, StopKeepsTheVoiceControlBitsButTheWaveTableInterrupt) {
  struct Case {
    uint8_t control;
    uint8_t written;
  };
  for (const Case& c : {Case{0x28, 0x0B}, Case{0x00, 0x03}, Case{0xFF, 0xDF}, Case{0x20, 0x03}}) {
    SCOPED_TRACE(int{c.control});
    DriverFixture fixture;
    DriverFixture::SetPortVariables(kVariablesBase);
    // Declared after the fixture so that it is destroyed first, while the bus it releases still
    // exists.
    ScriptedCard card(fixture.machine->ports(), kVariablesBase);
    // One scripted answer is enough, because the stop sequence reads the data-high port once, for
    // the control byte.
    card.dataHighReads = {c.control};
    veska::GusStopVoice(12);
    Expected e(kVariablesBase);
    e.Voice(12).W8(0x0D, 2).W16(0x09, 0).W8(0x0D, 2).R8(0x80, c.control).W8(0x00, c.written);
    EXPECT_EQ(fixture.recorder->lines, e.lines);
    EXPECT_EQ(fixture.recorder->masked, std::vector<bool>(e.lines.size(), true));
    EXPECT_FALSE(gus_test::InterruptsMasked(*fixture.machine));
  }
}

TEST(VoiceProgramming, RefreshRestoresTheVolumeOnlyWhereARampRanToItsEnd) {
  DriverFixture fixture;
  DriverFixture::SetPortVariables(kVariablesBase);
  ScriptedCard card(fixture.machine->ports(), kVariablesBase);
  // Only the low two bits decide: a voice is refreshed when bit 0 is set and bit 1 clear. So 0x41
  // and 0x45 count like 0x01, while 0x03 does not.
  const uint8_t rampControl[] = {0x01, 0x03, 0x41, 0x00, 0x02, 0x45};
  const bool refreshed[] = {true, false, true, false, false, true};
  veska::channelCount = 6;
  for (int v = 0; v < 6; ++v) {
    // Each voice gets a volume of its own, from 0x5000 to 0xA555, so a value taken from the wrong
    // channel shows in the trace.
    veska::channels[v].gusVolume = static_cast<uint16_t>(0x5000 + v * 0x1111);
    card.dataHighReads.push_back(rampControl[v]);
  }
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  Expected e(kVariablesBase);
  for (int v = 0; v < 6; ++v) {
    e.Voice(static_cast<uint8_t>(v)).R8(0x8D, rampControl[v]);
    if (refreshed[v]) {
      e.W8(0x0D, 2).W16(0x09, veska::channels[v].gusVolume);
    }
  }
  EXPECT_EQ(fixture.recorder->lines, e.lines);
  EXPECT_EQ(fixture.recorder->masked, std::vector<bool>(e.lines.size(), false));

  // The channel table holds 32 records; a larger count stops there.
  fixture.recorder->Clear();
  veska::channelCount = 40;
  // Every voice answers as finished, so each makes seven accesses: one voice select, two for the
  // control read, two for register 0x0D and two for the volume. Any voice beyond the 32nd would
  // add seven more.
  card.dataHighReads.assign(40, 0x01);
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  EXPECT_EQ(fixture.recorder->lines.size(), 32u * 7u);

  // With a count of zero not even a voice select may reach the bus.
  fixture.recorder->Clear();
  veska::channelCount = 0;
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  EXPECT_TRUE(fixture.recorder->lines.empty());
}

}  // namespace
