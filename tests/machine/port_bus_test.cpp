// The ISA bus: unclaimed ports, 16-bit writes whole or split, the observer's view.
#include "machine/port_bus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "machine/clock.h"
#include "machine/cpu.h"

namespace {

using machine::PortAccess;
using machine::PortAccessKind;
using machine::PortBus;

struct Write {
  uint16_t port;
  uint16_t value;
  bool whole;
  bool operator==(const Write&) const = default;
};

class RecordingDevice : public machine::PortDevice {
 public:
  explicit RecordingDevice(bool takesWord) : takesWord_(takesWord) {}
  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(port & 0x0F); }
  void Out8(uint16_t port, uint8_t value) override { writes.push_back({port, value, false}); }
  bool TakesOut16(uint16_t port) const override { return takesWord_ && port == 0x304; }
  void Out16(uint16_t port, uint16_t value) override { writes.push_back({port, value, true}); }
  std::vector<Write> writes;

 private:
  bool takesWord_;
};

class Recorder : public machine::PortObserver {
 public:
  void OnPortAccess(const PortAccess& a) override { seen.push_back(a); }
  std::vector<PortAccess> seen;
};

TEST(PortBus, UnclaimedPortsFloatHighAndDropWrites) {
  PortBus bus;
  RecordingDevice device(false);
  bus.Claim(0x300, 0x30F, &device);
  EXPECT_EQ(bus.In8(0x2FF), 0xFF);
  EXPECT_EQ(bus.In8(0x310), 0xFF);
  EXPECT_EQ(bus.In8(0x305), 0x05);
  // Ports above the ten decoded bits reach nobody, not even the claim they alias.
  EXPECT_EQ(bus.In8(0x8305), 0xFF);
  bus.Out8(0x2FF, 1);
  bus.Out8(0x310, 2);
  bus.Out8(0x8305, 3);
  bus.Out16(0xFFFF, 0x0404);  // the high byte wraps round to port 0, unclaimed
  EXPECT_TRUE(device.writes.empty());
  EXPECT_THROW(bus.Claim(0x3F0, 0x400, &device), std::out_of_range);
  bus.Release(&device);
  EXPECT_EQ(bus.In8(0x305), 0xFF);
}

TEST(PortBus, SixteenBitWritesGoWholeOrAsTwoBytes) {
  PortBus bus;
  RecordingDevice words(true);
  bus.Claim(0x300, 0x30F, &words);
  bus.Out16(0x304, 0xBEEF);  // taken whole
  bus.Out16(0x308, 0x1234);  // split: low to the port, high to port + 1
  EXPECT_EQ(words.writes, (std::vector<Write>{
                              {0x304, 0xBEEF, true}, {0x308, 0x34, false}, {0x309, 0x12, false}}));

  // A split write whose high byte lands on a port nobody claims loses only that byte.
  words.writes.clear();
  bus.Out16(0x30F, 0xAA55);
  EXPECT_EQ(words.writes, (std::vector<Write>{{0x30F, 0x55, false}}));
}

TEST(PortBus, ObserverSeesEachAccessWithTimeAndContext) {
  PortBus bus;
  machine::Clock clock;
  RecordingDevice device(false);
  Recorder recorder;
  bus.Claim(0x300, 0x30F, &device);
  bus.SetClock(&clock);
  bus.SetObserver(&recorder);

  clock.Set(100);
  bus.Out8(0x300, 7);
  clock.Set(250);
  bus.Out16(0x302, 0x0102);
  {
    machine::Cpu::InterruptScope inInterrupt(nullptr);
    EXPECT_EQ(bus.In8(0x123), 0xFF);
  }
  ASSERT_EQ(recorder.seen.size(), 3u);
  const auto& a = recorder.seen;
  EXPECT_EQ(a[0].time, 100u);
  EXPECT_EQ(a[0].kind, PortAccessKind::kOut8);
  EXPECT_FALSE(a[0].inInterrupt);
  // The 16-bit write is reported once, as the system made it.
  EXPECT_EQ(a[1].kind, PortAccessKind::kOut16);
  EXPECT_EQ(a[1].port, 0x302);
  EXPECT_EQ(a[1].value, 0x0102);
  EXPECT_EQ(a[1].time, 250u);
  EXPECT_EQ(a[2].kind, PortAccessKind::kIn8);
  EXPECT_EQ(a[2].value, 0xFF);
  EXPECT_TRUE(a[2].inInterrupt);
}

// A port given its own handlers (bytes or whole words) goes to them, locked or not and watched
// or not; the other ports of the claim still reach In8 and Out8.
TEST(PortBus, PortsWithTheirOwnHandlersReachThemOnEveryPath) {
  struct Case {
    bool locking;
    bool watched;
  };
  for (const Case c :
       {Case{true, false}, Case{false, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "locking " << c.locking << " watched " << c.watched);
    PortBus bus;
    machine::Clock clock;
    RecordingDevice device(false);
    Recorder recorder;
    bus.SetClock(&clock);
    bus.SetLocking(c.locking);
    if (c.watched) bus.SetObserver(&recorder);
    bus.Claim(0x300, 0x30F, &device);
    bus.SetHandlers(
        0x305, [](machine::PortDevice&, uint16_t) -> uint8_t { return 0x55; },
        [](machine::PortDevice& d, uint16_t port, uint8_t value) {
          static_cast<RecordingDevice&>(d).writes.push_back({port, value, true});
        });
    EXPECT_EQ(bus.In8(0x305), 0x55);
    EXPECT_EQ(bus.In8(0x306), 0x06);
    bus.Out8(0x305, 1);
    bus.Out8(0x306, 2);
    bus.Out16(0x304, 0x0304);  // split: its high byte goes to 0x305's handler
    bus.SetWordHandler(0x30A, [](machine::PortDevice& d, uint16_t port, uint16_t value) {
      static_cast<RecordingDevice&>(d).writes.push_back({port, value, true});
    });
    bus.Out16(0x30A, 0xBEEF);  // whole, to the word handler
    EXPECT_EQ(device.writes, (std::vector<Write>{{0x305, 1, true},
                                                 {0x306, 2, false},
                                                 {0x304, 0x04, false},
                                                 {0x305, 0x03, true},
                                                 {0x30A, 0xBEEF, true}}));
    EXPECT_EQ(recorder.seen.size(), c.watched ? 6u : 0u);
    bus.Release(&device);
    EXPECT_EQ(bus.In8(0x305), 0xFF);
  }
}

}  // namespace
