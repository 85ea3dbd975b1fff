// The probe and the search for the card, as port traces.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gus/gus.h"
#include "port_trace.h"

namespace {

using gus_test::DriverFixture;
using gus_test::Expected;
using gus_test::ScriptedCard;

// The candidate base whose ports an access touched (all probe ports are base + 0x100..0x107).
std::vector<uint16_t> BasesInOrder(const std::vector<std::string>& lines) {
  std::vector<uint16_t> bases;
  for (const std::string& line : lines) {
    // The port is the three hex digits after the first space of a trace line. Dropping its low
    // digit and then 0x100 gives the base: 0x343 becomes 0x340, then 0x240.
    const unsigned port = std::stoul(line.substr(line.find(' ') + 1, 3), nullptr, 16);
    const uint16_t base = static_cast<uint16_t>((port & 0xFFF0) - 0x100);
    // Only neighbouring repeats collapse, so a base that is touched again after another one shows
    // up twice and the list keeps the true search order.
    if (bases.empty() || bases.back() != base) {
      bases.push_back(base);
    }
  }
  return bases;
}

// One probe: 0 then 1 to register 0x4C with a delay between, 0xAA to address 0, 0x55 to address
// 0x100, and address 0 read back as `answer`. `delayReads` is 0x02 where a card is scripted and
// 0xFF on an empty bus.
Expected ProbeTrace(uint16_t base, uint8_t delayReads, uint8_t answer) {
  Expected e(base, delayReads);
  e.W8(0x4C, 0).Delay(2).W8(0x4C, 1);
  return e.Poke(0, 0xAA).Poke(0x100, 0x55).Peek(0, answer);
}

TEST(CardDetect, ProbeAtACardMakesTheExactSequenceAndRestoresTheBase) {
  DriverFixture fixture;
  ScriptedCard card(fixture.machine->ports(), 0x240);
  EXPECT_TRUE(veska::GusProbe(0x240));
  EXPECT_EQ(fixture.recorder->lines, ProbeTrace(0x240, 0x02, 0xAA).lines);
  // A hit is reported by the return value alone; the base is back at its start value afterwards.
  EXPECT_EQ(veska::gusBasePort, 0x200);
}

TEST(CardDetect, ProbeFailsWithoutACardOrOnAWrongAnswerAndLeavesTheBase) {
  struct Case {
    bool card;
    uint8_t answer;
    uint16_t baseBefore;
  };
  // An answer of 0x55 is the byte poked at 0x100, so it must not pass for the 0xAA written to
  // address 0. The last case starts from 0x260 to show that the earlier base comes back, not a
  // fixed 0x200.
  for (const Case& c : {Case{false, 0xFF, 0x200}, Case{true, 0x55, 0x200}, Case{true, 0xFF, 0x200},
                        Case{false, 0xFF, 0x260}}) {
    SCOPED_TRACE(testing::Message() << "card " << c.card << " answer " << int{c.answer});
    DriverFixture fixture;
    std::optional<ScriptedCard> card;
    if (c.card) {
      card.emplace(fixture.machine->ports(), 0x250).dramAnswer = c.answer;
    }
    veska::gusBasePort = c.baseBefore;
    EXPECT_FALSE(veska::GusProbe(0x250));
    EXPECT_EQ(veska::gusBasePort, c.baseBefore);
    // The trace is as long on a failure as on a hit: the probe goes through all its steps even
    // when no card responds.
    EXPECT_EQ(fixture.recorder->lines, ProbeTrace(0x250, c.card ? 0x02 : 0xFF, c.answer).lines);
  }
}

TEST(CardDetect, SearchTriesTheCandidatesInOrderAndStopsAtTheCard) {
  struct Case {
    uint16_t cardAt;
    std::vector<uint16_t> touched;
  };
  // The first, a middle and the last candidate, so both ends of the search range are covered.
  for (const Case& c : {Case{0x210, {0x210}}, Case{0x240, {0x210, 0x220, 0x230, 0x240}},
                        Case{0x270, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270}}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "card at " << c.cardAt);
    DriverFixture fixture;
    ScriptedCard card(fixture.machine->ports(), c.cardAt);
    veska::GusDetect();
    EXPECT_EQ(BasesInOrder(fixture.recorder->lines), c.touched);
    EXPECT_EQ(veska::gusBasePort, c.cardAt);
    EXPECT_EQ(veska::gusVoiceSelectPort, c.cardAt + 0x102);
    EXPECT_EQ(veska::gusRegisterSelectPort, c.cardAt + 0x103);
    EXPECT_EQ(veska::gusDataLowPort, c.cardAt + 0x104);
    EXPECT_EQ(veska::gusDataHighPort, c.cardAt + 0x105);
    EXPECT_EQ(veska::gusDramPort, c.cardAt + 0x107);
  }
}

TEST(CardDetect, CardAt240GivesThePortVariables) {
  DriverFixture fixture;
  ScriptedCard card(fixture.machine->ports(), 0x240);
  veska::GusDetect();
  // Starts empty and collects three misses and the hit. As the whole trace is compared, setting
  // the port variables after the hit must touch no port.
  Expected e(0x210, 0xFF);
  e.Append(ProbeTrace(0x210, 0xFF, 0xFF))
      .Append(ProbeTrace(0x220, 0xFF, 0xFF))
      .Append(ProbeTrace(0x230, 0xFF, 0xFF))
      .Append(ProbeTrace(0x240, 0x02, 0xAA));
  EXPECT_EQ(fixture.recorder->lines, e.lines);
  EXPECT_EQ(veska::gusBasePort, 0x240);
  EXPECT_EQ(veska::gusVoiceSelectPort, 0x342);
  EXPECT_EQ(veska::gusRegisterSelectPort, 0x343);
  EXPECT_EQ(veska::gusDataLowPort, 0x344);
  EXPECT_EQ(veska::gusDataHighPort, 0x345);
  EXPECT_EQ(veska::gusDramPort, 0x347);
}

TEST(CardDetect, NoCardLeavesEverythingAtItsStartValues) {
  DriverFixture fixture;
  veska::GusDetect();
  EXPECT_EQ(BasesInOrder(fixture.recorder->lines),
            (std::vector<uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270}));
  // After a failed search the port variables still hold bare offsets: voice select is 0x102, not
  // 0x200 + 0x102 = 0x302. The base is added only once it is known.
  EXPECT_EQ(veska::gusBasePort, 0x200);
  EXPECT_EQ(veska::gusVoiceSelectPort, 0x102);
  EXPECT_EQ(veska::gusRegisterSelectPort, 0x103);
  EXPECT_EQ(veska::gusDataLowPort, 0x104);
  EXPECT_EQ(veska::gusDataHighPort, 0x105);
  EXPECT_EQ(veska::gusDramPort, 0x107);
}

TEST(CardDetect, AKnownBaseIsTakenWithoutProbing) {
  DriverFixture fixture;
  // Any base other than the start value 0x200 counts as known here. No card is scripted, so a
  // probe would both leave a trace and fail, yet the port variables are still worked out: 0x260 +
  // 0x102 = 0x362.
  veska::gusBasePort = 0x260;
  veska::GusDetect();
  EXPECT_TRUE(fixture.recorder->lines.empty());
  EXPECT_EQ(veska::gusBasePort, 0x260);
  EXPECT_EQ(veska::gusVoiceSelectPort, 0x362);
  EXPECT_EQ(veska::gusDramPort, 0x367);
}

}  // namespace
