// Reset, the active-voice count and shutdown, as port traces.
#include <gtest/gtest.h>

#include "gus/gus.h"
#include "port_trace.h"

namespace {

using gus_test::DriverFixture;
using gus_test::Expected;

// The register takes the number of the last voice with bits 6 and 7 set, so 13 becomes 0xCD. With
// -1 the OR gives 0xFF and the loop runs no times, which leaves the register write alone.
Expected ParkTrace(uint16_t base, int lastVoice) {
  Expected e(base);
  e.W8(0x0E, static_cast<uint8_t>(lastVoice | 0xC0));
  for (int v = 0; v <= lastVoice; ++v) {
    e.Voice(static_cast<uint8_t>(v)).W8(0x00, 2).W8(0x0D, 2).W16(0x0A, 0).W16(0x0B, 0).W16(0x09, 0);
  }
  return e;
}

// The caller gives both the answer to the read of register 0x80 and the value then written to
// register 0x00, so the rule joining the two stays with the tests.
Expected StopTrace(uint16_t base, uint8_t voice, uint8_t control, uint8_t written) {
  Expected e(base);
  e.Voice(voice).W8(0x0D, 2).W16(0x09, 0).W8(0x0D, 2).R8(0x80, control).W8(0x00, written);
  return e;
}

TEST(CardReset, ActiveVoicesWritesTheCountAndParksEachVoice) {
  struct Case {
    int16_t lastVoice;
    uint8_t registerValue;
  };
  for (const Case& c : {Case{31, 0xDF}, Case{13, 0xCD}, Case{0, 0xC0}, Case{-1, 0xFF}}) {
    SCOPED_TRACE(c.lastVoice);
    DriverFixture fixture;
    // The port variables point elsewhere: this operation goes by gusBasePort.
    veska::gusBasePort = 0x230;
    veska::GusSetActiveVoices(c.lastVoice);
    const Expected e = ParkTrace(0x230, c.lastVoice);
    // W8 adds a select line and then a data line, so index 1 is the data write. The literal guards
    // against a wrong formula in ParkTrace itself.
    EXPECT_EQ(e.lines[1], Expected(0x230).Out8(0x105, c.registerValue).lines[0]);
    EXPECT_EQ(fixture.recorder->lines, e.lines);
  }
}

TEST(CardReset, ResetMakesTheExactSequence) {
  DriverFixture fixture;
  veska::gusBasePort = 0x220;
  veska::GusReset();
  Expected e(0x220, 0xFF);
  e.W8(0x4C, 0).Delay(10).W8(0x4C, 1).Delay(10);
  e.W8(0x41, 0).W8(0x41, 0).W8(0x45, 0).W8(0x49, 0).W8(0x0E, 0xCD);
  e.Append(ParkTrace(0x220, 13));
  e.In8(0x6, 0xFF).W8(0x4C, 7).Delay();
  e.Out8(0xF, 5).Out8(0x0, 0x0B).Out8(0xB, 0).Out8(0xF, 0).Out8(0x0, 9);
  EXPECT_EQ(fixture.recorder->lines, e.lines);
}

TEST(CardReset, ShutdownParksFourteenVoicesThenStopsEach) {
  DriverFixture fixture;
  veska::gusBasePort = 0x240;
  // Parking goes by gusBasePort but stopping by the port variables, so both must name 0x240 for
  // one trace base to fit.
  DriverFixture::SetPortVariables(0x240);
  veska::GusShutdown();
  Expected e = ParkTrace(0x240, 13);
  for (uint8_t v = 0; v <= 13; ++v) {
    // Nothing answers on this bus, so voice control reads 0xFF.
    e.Append(StopTrace(0x240, v, 0xFF, 0xDF));
  }
  EXPECT_EQ(fixture.recorder->lines, e.lines);
}

}  // namespace
