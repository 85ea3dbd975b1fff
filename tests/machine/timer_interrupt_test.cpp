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

TEST_F(TimerTest, InServiceHoldsDeliveryUntilTheEoi) {
  handlerSendsEoi = false;  // a handler that forgets the EOI
  platform::SetInterruptVector(8, &CountingHandler);
  SetDivisor(1000);
  machine_.Advance(10 * 1000);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_TRUE(machine_.pic().InService(0));
  EXPECT_TRUE(machine_.pic().Requested(0));  // one request waits, the others are lost

  // The EOI frees the controller: the waiting request is taken at once, then the rate resumes.
  handlerSendsEoi = true;
  platform::OutPort8(0x20, 0x20);
  EXPECT_TRUE(machine_.DeliverPendingInterrupt());
  EXPECT_EQ(handlerCalls, 2);
  machine_.Advance(5 * 1000);
  EXPECT_EQ(handlerCalls, 7);
  EXPECT_FALSE(machine_.pic().InService(0));
}

TEST_F(TimerTest, ControllerMaskAndReinitialisation) {
  platform::SetInterruptVector(8, &CountingHandler);
  SetDivisor(1000);
  platform::OutPort8(0x21, 0x01);  // IRQ 0 masked at the controller
  machine_.Advance(3000);
  EXPECT_EQ(handlerCalls, 0);
  EXPECT_EQ(platform::InPort8(0x21), 0x01);
  platform::OutPort8(0x21, 0x00);
  EXPECT_TRUE(machine_.DeliverPendingInterrupt());
  EXPECT_EQ(handlerCalls, 1);

  // ICW1..ICW4 moving IRQ 0 to vector 0x50; the words at 0x21 are not taken as a mask.
  static std::atomic<int> movedCalls{0};
  platform::SetInterruptVector(0x50, [] {
    ++movedCalls;
    platform::OutPort8(0x20, 0x20);
  });
  for (auto [port, value] : {std::pair{0x20, 0x11}, {0x21, 0x50}, {0x21, 0x04}, {0x21, 0x01}}) {
    platform::OutPort8(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
  }
  EXPECT_EQ(platform::InPort8(0x21), 0x00);
  machine_.Advance(2000);
  EXPECT_EQ(movedCalls, 2);
  EXPECT_EQ(handlerCalls, 1);
}

TEST_F(TimerTest, InterruptsOffHoldDeliveryAndInterruptsOnMakeItUp) {
  platform::SetInterruptVector(8, &CountingHandler);
  SetDivisor(1000);
  platform::DisableInterrupts();
  platform::DisableInterrupts();  // nested: still one lock, one STI turns them on
  EXPECT_FALSE(machine_.cpu().InterruptFlag());
  machine_.Advance(3500);
  EXPECT_EQ(handlerCalls, 0);
  EXPECT_TRUE(machine_.pic().Requested(0));
  platform::EnableInterrupts();
  EXPECT_TRUE(machine_.cpu().InterruptFlag());
  EXPECT_EQ(handlerCalls, 1);  // the held request, delivered at STI
  machine_.Advance(500);       // t = 4000: the next period's interrupt
  EXPECT_EQ(handlerCalls, 2);
  // STI with interrupts already on changes nothing.
  platform::EnableInterrupts();
  EXPECT_EQ(handlerCalls, 2);
}

TEST_F(TimerTest, InterruptsAreOffInsideTheHandler) {
  static std::atomic<bool> flagSeen{true};
  flagSeen = true;
  // CLI/STI in a handler neither block nor let a second IRQ in before the EOI.
  platform::SetInterruptVector(8, [] {
    platform::DisableInterrupts();
    platform::EnableInterrupts();
    flagSeen = flagSeen && machine::Cpu::InInterrupt();
    ++handlerCalls;
    platform::OutPort8(0x20, 0x20);
  });
  SetDivisor(100);
  machine_.Advance(1000);
  EXPECT_EQ(handlerCalls, 10);
  EXPECT_TRUE(flagSeen);
  EXPECT_FALSE(machine::Cpu::InInterrupt());
}

TEST_F(TimerTest, VectorsGetSetRestoreAndTheBiosHandlerAtPowerOn) {
  // Power-on: the BIOS handler counts its tick and sends the EOI itself, 18.2 times a second.
  const platform::InterruptHandler bios = platform::GetInterruptVector(8);
  ASSERT_NE(bios, nullptr);
  machine_.Advance(machine::kTimerClockHz);
  EXPECT_EQ(machine_.vectors().BiosTicks(), 18u);
  EXPECT_FALSE(machine_.pic().InService(0));

  platform::SetInterruptVector(8, &CountingHandler);
  EXPECT_EQ(platform::GetInterruptVector(8), &CountingHandler);
  machine_.Advance(65536);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(machine_.vectors().BiosTicks(), 18u);

  platform::SetInterruptVector(8, bios);
  machine_.Advance(65536);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(machine_.vectors().BiosTicks(), 19u);
}

TEST_F(TimerTest, ChainingToTheBiosHandlerCountsAndAcknowledges) {
  static platform::InterruptHandler previous = nullptr;
  previous = platform::GetInterruptVector(8);
  // Every second interrupt chains to the BIOS, the others acknowledge themselves.
  platform::SetInterruptVector(8, [] {
    if (++handlerCalls % 2 == 0) {
      platform::CallInterruptHandler(previous);
    } else {
      platform::OutPort8(0x20, 0x20);
    }
  });
  SetDivisor(500);
  machine_.Advance(500 * 10);
  EXPECT_EQ(handlerCalls, 10);
  EXPECT_EQ(machine_.vectors().BiosTicks(), 5u);
  EXPECT_EQ(machine_.DeliveredInterrupts(), 10u);
}

}  // namespace
