#include "machine/machine.h"

#include <algorithm>
#include <cmath>

#include "machine/console.h"
#include "machine/cpu.h"
#include "machine/dos_files.h"
#include "machine/dos_heap.h"
#include "machine/gf1/gf1.h"
#include "machine/interrupt_vectors.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace machine {
namespace {

// The BIOS INT 8 handler: counts the tick and acknowledges the controller.
void BiosTimerHandler() {
  Machine* m = Cpu::InterruptedMachine();
  if (m == nullptr) return;
  m->vectors().CountBiosTick();
  m->ports().Out8(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

}  // namespace

struct Machine::Devices {
  explicit Devices(const MachineConfig& c)
      : config(c),
        pit(clock),
        vectors(&BiosTimerHandler),
        files(c.dataDir, c.memoryFiles, console),
        heap(console, c.heapLimitBytes) {}

  MachineConfig config;
  Clock clock;
  PortBus bus;
  Pit pit;
  Pic pic;
  Cpu cpu;
  InterruptVectors vectors;
  Vga vga;
  std::unique_ptr<Gf1> gf1;
  Console console;
  DosFiles files;
  DosHeap heap;
  std::function<void()> frameDone;
  std::atomic<uint64_t> delivered{0};
};

Machine::Machine(const MachineConfig& config)
    : devices_(std::make_unique<Devices>(config)), ports_(&devices_->bus) {
  devices_->bus.SetLocking(!config.oneThread);
  Devices& d = *devices_;
  d.bus.SetClock(&d.clock);
  d.pit.Attach(d.bus);
  d.pic.Attach(d.bus);
  d.vga.Attach(d.bus);
  if (config.gusPresent) {
    d.gf1 = std::make_unique<Gf1>(d.clock, config.gusMemoryBytes);
    d.gf1->Attach(d.bus, config.gusBasePort);
    d.gf1->SetMasterGain(
        static_cast<float>(Gf1::kDefaultMasterGain * std::pow(10.0, config.gusGainDb / 20)));
    d.gf1->SetAnalogStage(config.gusAnalog);
  }
}

Machine::~Machine() = default;

const MachineConfig& Machine::Config() const {
  return devices_->config;
}
Clock& Machine::clock() {
  return devices_->clock;
}
Pit& Machine::pit() {
  return devices_->pit;
}
Pic& Machine::pic() {
  return devices_->pic;
}
Cpu& Machine::cpu() {
  return devices_->cpu;
}
InterruptVectors& Machine::vectors() {
  return devices_->vectors;
}
Vga& Machine::vga() {
  return devices_->vga;
}
Gf1* Machine::gf1() {
  return devices_->gf1.get();
}
DosFiles& Machine::files() {
  return devices_->files;
}
DosHeap& Machine::heap() {
  return devices_->heap;
}
Console& Machine::console() {
  return devices_->console;
}

uint64_t Machine::DeliveredInterrupts() const {
  return devices_->delivered.load(std::memory_order_acquire);
}

void Machine::Advance(Ticks ticks) {
  Devices& d = *devices_;
  const Ticks target = d.clock.Now() + ticks;
  for (;;) {
    bool finished;
    {
      std::lock_guard lock(d.bus.DeviceLock());
      const Ticks expiry = d.pit.NextExpiry();
      const Ticks t = std::min(expiry, target);
      // The card catches up to the moment before anything else happens.
      if (d.gf1) d.gf1->RunUntil(t);
      d.clock.Set(t);
      if (expiry <= target) {
        d.pit.Expire();
        d.pic.Raise(0);
      }
      finished = t == target && d.pit.NextExpiry() > target;
    }
    DeliverPendingInterrupt();
    if (finished) break;
  }
}

bool Machine::DeliverPendingInterrupt() {
  Devices& d = *devices_;
  if (!d.pic.MaybeDeliverable()) return false;
  // A thread with interrupts off, or already inside a handler, leaves it pending: delivery
  // happens at its STI (or after the EOI) instead.
  if (Cpu::InInterrupt() || d.cpu.MaskedHere()) return false;
  // On one thread there is no other flow to keep out of the handler.
  std::unique_lock<std::mutex> cpuLock;
  if (!d.config.oneThread) cpuLock = std::unique_lock(d.cpu.Lock());
  int irq;
  uint8_t vector;
  {
    std::lock_guard lock(d.bus.DeviceLock());
    irq = d.pic.Deliverable();
    if (irq < 0) return false;
    if (d.gf1) d.gf1->RunUntil(d.clock.Now());
    d.pic.Acknowledge(static_cast<uint8_t>(irq));
    vector = static_cast<uint8_t>(d.pic.VectorBase() + irq);
  }
  // Deliveries are one at a time (under the CPU lock, or on the one thread): a plain increment.
  d.delivered.store(d.delivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  InterruptHandler handler = d.vectors.Get(vector);
  Cpu::InterruptScope scope(this);
  // An empty vector would hang a real PC; here the IRQ simply stays in service.
  if (handler != nullptr) handler();
  return true;
}

void Machine::CallInterruptHandler(InterruptHandler handler) {
  if (handler == nullptr) return;
  Devices& d = *devices_;
  if (Cpu::InInterrupt() && Cpu::InterruptedMachine() == this) {
    handler();
    return;
  }
  // Called from the main flow: run it as an interrupt would, interrupts off.
  std::unique_lock<std::mutex> cpuLock;
  if (!d.config.oneThread && !d.cpu.MaskedHere()) cpuLock = std::unique_lock(d.cpu.Lock());
  Cpu::InterruptScope scope(this);
  handler();
}

void Machine::SetAudioSink(AudioSink* sink) {
  Devices& d = *devices_;
  if (!d.gf1) return;
  std::lock_guard lock(d.bus.DeviceLock());
  d.gf1->SetSink(sink);
}

void Machine::SetVideoMode(uint8_t mode) {
  Devices& d = *devices_;
  std::lock_guard lock(d.bus.DeviceLock());
  d.vga.SetMode(mode);
}

FrameCapture Machine::CaptureFrame() {
  FrameCapture capture;
  CaptureFrame(capture);
  return capture;
}

void Machine::CaptureFrame(FrameCapture& into) {
  Devices& d = *devices_;
  std::lock_guard lock(d.bus.DeviceLock());
  into.time = d.clock.Now();
  into.mode = d.vga.Mode();
  std::copy_n(d.vga.FrameMemory(), kFrameMemoryBytes, into.frameMemory.begin());
  into.palette = d.vga.PaletteAsRgb();
}

void Machine::SetFrameDoneHandler(std::function<void()> handler) {
  devices_->frameDone = std::move(handler);
}

void Machine::FrameDone() {
  if (devices_->frameDone) devices_->frameDone();
}

}  // namespace machine
