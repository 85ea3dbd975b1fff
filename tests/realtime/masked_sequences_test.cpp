// Real-time mode: one thread advances the machine and runs the timer interrupt while the main
// flow, on another, runs port sequences with interrupts off. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "machine/machine.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "platform/binding.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "platform/video.h"

namespace {

constexpr uint16_t kSequencePort = 0x300;  // 1 opens a sequence, 0 closes it
constexpr uint16_t kDataPort = 0x301;      // reads whether a sequence is open

// A device with select/data state like the card's: a sequence written in parts that an
// interrupt in the middle would corrupt.
class SequenceDevice : public machine::PortDevice {
 public:
  uint8_t In8(uint16_t port) override { return port == kDataPort ? open_ : 0xFF; }
  void Out8(uint16_t port, uint8_t value) override {
    if (port == kSequencePort) {
      open_ = value;
    } else {
      data_ = static_cast<uint8_t>(data_ + value);
    }
  }
  bool TakesOut16(uint16_t port) const override { return port == kDataPort; }
  void Out16(uint16_t, uint16_t value) override { data_ = static_cast<uint8_t>(data_ ^ value); }

 private:
  uint8_t open_ = 0;  // guarded by the device lock, like all device state
  uint8_t data_ = 0;
};

std::atomic<int> interrupts{0};
std::atomic<int> insideSequence{0};
std::atomic<uint8_t> position{0};  // written by the interrupt, read by the main flow

void TimerHandler() {
  interrupts.fetch_add(1, std::memory_order_relaxed);
  if (platform::InPort8(kDataPort) != 0) insideSequence.fetch_add(1, std::memory_order_relaxed);
  // Nested CLI/STI inside the handler must neither block nor release anything.
  platform::DisableInterrupts();
  platform::OutPort8(kDataPort, 3);
  platform::EnableInterrupts();
  position.store(static_cast<uint8_t>(position.load(std::memory_order_relaxed) + 1),
                 std::memory_order_relaxed);
  platform::OutPort8(machine::Pic::kCommandPort, machine::Pic::kNonSpecificEoi);
}

TEST(RealTime, NoInterruptRunsInsideAMaskedSequence) {
  machine::Machine m(machine::MachineConfig{});
  SequenceDevice device;
  m.ports().Claim(kSequencePort, kDataPort, &device);
  platform::BindMachine(&m);
  platform::BiosSetVideoMode(0x13);
  platform::SetInterruptVector(8, &TimerHandler);
  platform::DisableInterrupts();
  platform::OutPort8(0x43, 0x36);
  platform::OutPort8(0x40, 1193 & 0xFF);
  platform::OutPort8(0x40, 1193 >> 8);
  platform::EnableInterrupts();

  std::atomic<bool> done{false};
  std::thread audio([&] {
    // Audio callbacks of 256 frames at 44.1 kHz, as fast as they come.
    while (!done.load(std::memory_order_acquire)) m.Advance(6926);
  });

  int sequences = 0;
  uint8_t seen = 0;
  while (sequences < 20000 || interrupts.load() < 2000) {
    platform::DisableInterrupts();
    platform::OutPort8(kSequencePort, 1);
    for (uint8_t i = 0; i < 4; ++i) platform::OutPort8(kDataPort, i);
    platform::OutPort16(kDataPort, 0x1234);
    platform::DisableInterrupts();  // nested: no second lock
    (void)platform::InPort8(kDataPort);
    platform::OutPort8(kSequencePort, 0);
    platform::EnableInterrupts();
    seen = position.load(std::memory_order_relaxed);
    platform::FrameMemory()[sequences & 0xFFFF] = seen;
    ++sequences;
  }
  done.store(true, std::memory_order_release);
  audio.join();
  platform::BindMachine(nullptr);

  EXPECT_EQ(insideSequence.load(), 0);
  EXPECT_GE(interrupts.load(), 2000);
  EXPECT_EQ(static_cast<uint64_t>(interrupts.load()), m.DeliveredInterrupts());
  EXPECT_FALSE(m.pic().InService(0));
}

}  // namespace
