// The timer and the interrupt controller: rate from the divisor, in-service blocking, the
// interrupt flag, vectors and the BIOS handler.
#include <gtest/gtest.h>

#include <atomic>

#include "machine/cpu.h"
#include "machine/interrupt_vectors.h"
#include "machine/machine.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "platform/binding.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

namespace {

using machine::Machine;
using machine::MachineConfig;
using machine::Ticks;

std::atomic<int> handlerCalls{0};
std::atomic<bool> handlerSendsEoi{true};

void CountingHandler() {
  ++handlerCalls;
  if (handlerSendsEoi) platform::OutPort8(0x20, 0x20);
}

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() : machine_(Config()) {
    platform::BindMachine(&machine_);
    handlerCalls = 0;
    handlerSendsEoi = true;
  }
  ~TimerTest() override { platform::BindMachine(nullptr); }

  static MachineConfig Config() {
    MachineConfig c;
    c.gusPresent = false;
    return c;
  }

  void SetDivisor(uint16_t divisor) {
    platform::OutPort8(0x43, 0x36);
    platform::OutPort8(0x40, static_cast<uint8_t>(divisor & 0xFF));
    platform::OutPort8(0x40, static_cast<uint8_t>(divisor >> 8));
  }

  Machine machine_;
};

TEST_F(TimerTest, RateFollowsTheDivisor) {
  struct Case {
    uint16_t divisor;
    Ticks period;
  };
  for (Case c : {Case{1193, 1193}, Case{0, 65536}, Case{0x8000, 0x8000}}) {
    Machine m(Config());
    platform::BindMachine(&m);
    handlerCalls = 0;
    platform::SetInterruptVector(8, &CountingHandler);
    SetDivisor(c.divisor);
    EXPECT_EQ(m.pit().Divisor(), c.period);
    m.Advance(c.period - 1);
    EXPECT_EQ(handlerCalls, 0) << c.divisor;
    m.Advance(1);
    EXPECT_EQ(handlerCalls, 1) << c.divisor;
    m.Advance(10 * c.period);
    EXPECT_EQ(handlerCalls, 11) << c.divisor;
  }
  platform::BindMachine(&machine_);
}

TEST_F(TimerTest, DivisorOf1193GivesAbout1000PerSecond) {
  platform::SetInterruptVector(8, &CountingHandler);
  SetDivisor(1193);
  // 10 s of virtual time, stepped in uneven slices as frames would be.
  const Ticks total = 10ull * machine::kTimerClockHz;
  Ticks done = 0;
  while (done < total) {
    const Ticks step = std::min<Ticks>(17045, total - done);
    machine_.Advance(step);
    done += step;
  }
  // 11931820 / 1193 = 10001.5...
  EXPECT_EQ(handlerCalls, 10001);
  EXPECT_NEAR(handlerCalls / 10.0, 1000.15, 0.1);
  EXPECT_EQ(machine_.clock().Now(), total);
}

}  // namespace
