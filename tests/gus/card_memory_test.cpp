// Card memory access as port traces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gus/gus.h"
#include "port_trace.h"

namespace {

using gus_test::DriverFixture;
using gus_test::Expected;
using gus_test::ScriptedCard;

TEST(CardMemory, PokeAndPeekSplitTheAddressAtTheBase) {
  DriverFixture fixture;
  ScriptedCard card(fixture.machine->ports(), 0x260);
  card.dramAnswer = 0x9C;
  // Peek and poke go by gusBasePort, not by the port variables.
  veska::gusBasePort = 0x260;
  veska::GusPoke(0x100, 0x55);
  veska::GusPoke(0xFFFFF, 0x01);
  EXPECT_EQ(veska::GusPeek(0x12345), 0x9C);
  // The low 16 bits go to register 0x43 and the top four to 0x44, before the data port is touched:
  // 0x12345 splits into 0x2345 and 0x01.
  Expected e(0x260);
  e.W16(0x43, 0x0100).W8(0x44, 0).Out8(0x107, 0x55);
  e.W16(0x43, 0xFFFF).W8(0x44, 0x0F).Out8(0x107, 0x01);
  e.W16(0x43, 0x2345).W8(0x44, 0x01).In8(0x107, 0x9C);
  EXPECT_EQ(fixture.recorder->lines, e.lines);
}

TEST(CardMemory, UploadWritesTheLowAddressBeforeEveryByte) {
  struct Case {
    const char* name;
    uint32_t address;
    std::vector<uint8_t> source;
    uint8_t subtrahend;
    std::vector<uint8_t> written;
  };
  // The subtraction wraps within a byte: 0x00 - 0x80 gives 0x80, and 0xFF - 0x80 gives 0x7F.
  const std::vector<Case> cases = {
      {"unsigned to signed", 0x12345, {0x00, 0x80, 0xFF}, 0x80, {0x80, 0x00, 0x7F}},
      {"already signed", 0x00010, {0x00, 0x80, 0xFF}, 0x00, {0x00, 0x80, 0xFF}},
      {"starting on a 64 KB boundary", 0x30000, {7, 8}, 1, {6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverFixture fixture;
    // Unlike peek and poke, the upload goes by the port variables; setting them directly keeps
    // detection out of the trace.
    DriverFixture::SetPortVariables(0x240);
    veska::GusUpload(c.source.data(), c.address, static_cast<uint16_t>(c.source.size()),
                     c.subtrahend);
    Expected e(0x240);
    // Register 0x43 stays selected after the bank is set, so each byte needs only a low address
    // and a data write.
    e.W8(0x44, static_cast<uint8_t>(c.address >> 16)).Out8(0x103, 0x43);
    uint32_t address = c.address;
    for (uint8_t value : c.written) {
      e.Out16(0x104, static_cast<uint16_t>(address));
      // A low address of 0 sets the bank again, even for the first byte: at 0x30000 the value 3 is
      // written to 0x44 twice. Selecting 0x43 again matters, as the next low address would
      // otherwise land in 0x44.
      if ((address & 0xFFFF) == 0) {
        e.W8(0x44, static_cast<uint8_t>(address >> 16)).Out8(0x103, 0x43);
      }
      e.Out8(0x107, value);
      ++address;
    }
    EXPECT_EQ(fixture.recorder->lines, e.lines);
    EXPECT_EQ(fixture.recorder->masked, std::vector<bool>(e.lines.size(), false));
  }
}

TEST(CardMemory, UploadAcross64KbSelectsTheNextBankBeforeTheThirdByte) {
  DriverFixture fixture;
  DriverFixture::SetPortVariables(0x240);
  const uint8_t source[] = {0x11, 0x22, 0x33, 0x44};
  veska::GusUpload(source, 0x1FFFE, 4, 0);
  Expected e(0x240);
  e.W8(0x44, 1).Out8(0x103, 0x43);
  e.Out16(0x104, 0xFFFE).Out8(0x107, 0x11);
  e.Out16(0x104, 0xFFFF).Out8(0x107, 0x22);
  // 0x1FFFE + 2 = 0x20000: the low address wraps to 0 while bank 1 is still set, so bank 2 has to
  // follow before the data byte goes out.
  e.Out16(0x104, 0x0000).W8(0x44, 2).Out8(0x103, 0x43).Out8(0x107, 0x33);
  e.Out16(0x104, 0x0001).Out8(0x107, 0x44);
  EXPECT_EQ(fixture.recorder->lines, e.lines);
}

}  // namespace
