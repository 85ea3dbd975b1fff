#include "machine/machine.h"

#include <algorithm>
#include <cmath>

#include "machine/gf1/gf1.h"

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

Machine::Machine(const MachineConfig& config)
    : config_(config),
      pit_(clock_),
      vectors_(&BiosTimerHandler),
      files_(config.dataDir, config.memoryFiles, console_),
      heap_(console_, config.heapLimitBytes) {
  bus_.SetLocking(!config.oneThread);
  bus_.SetClock(&clock_);
  pit_.Attach(bus_);
  pic_.Attach(bus_);
  vga_.Attach(bus_);
  if (config.gusPresent) {
    gf1_ = std::make_unique<Gf1>(clock_, config.gusMemoryBytes);
    gf1_->Attach(bus_, config.gusBasePort);
    gf1_->SetMasterGain(
        static_cast<float>(Gf1::kDefaultMasterGain * std::pow(10.0, config.gusGainDb / 20)));
    gf1_->SetAnalogStage(config.gusAnalog);
  }
}

Machine::~Machine() = default;

void Machine::Advance(Ticks ticks) {
  const Ticks target = clock_.Now() + ticks;
  for (;;) {
    bool finished;
    {
      std::lock_guard lock(bus_.DeviceLock());
      const Ticks expiry = pit_.NextExpiry();
      const Ticks t = std::min(expiry, target);
      // Nothing the timer does moves the card: it catches up at its own ports' accesses, and
      // here only once, at the end, so that the sink has every frame of the span.
      if (gf1_ && t == target) gf1_->RunUntil(t);
      clock_.Set(t);
      if (expiry <= target) {
        pit_.Expire();
        pic_.Raise(0);
      }
      finished = t == target && pit_.NextExpiry() > target;
    }
    DeliverPendingInterrupt();
    if (finished) break;
  }
}

bool Machine::DeliverPendingInterrupt() {
  if (!pic_.MaybeDeliverable()) return false;
  // A thread with interrupts off, or already inside a handler, leaves it pending: delivery
  // happens at its STI (or after the EOI) instead.
  if (Cpu::InInterrupt() || cpu_.MaskedHere()) return false;
  // On one thread there is no other flow to keep out of the handler.
  std::unique_lock<std::mutex> cpuLock;
  if (!config_.oneThread) cpuLock = std::unique_lock(cpu_.Lock());
  int irq;
  uint8_t vector;
  {
    std::lock_guard lock(bus_.DeviceLock());
    irq = pic_.Deliverable();
    if (irq < 0) return false;
    pic_.Acknowledge(static_cast<uint8_t>(irq));
    vector = static_cast<uint8_t>(pic_.VectorBase() + irq);
  }
  // Deliveries are one at a time (under the CPU lock, or on the one thread): a plain increment.
  delivered_.store(delivered_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  InterruptHandler handler = vectors_.Get(vector);
  Cpu::InterruptScope scope(this);
  // An empty vector would hang a real PC; here the IRQ simply stays in service.
  if (handler != nullptr) handler();
  return true;
}

void Machine::CallInterruptHandler(InterruptHandler handler) {
  if (handler == nullptr) return;
  if (Cpu::InInterrupt() && Cpu::InterruptedMachine() == this) {
    handler();
    return;
  }
  // Called from the main flow: run it as an interrupt would, interrupts off.
  std::unique_lock<std::mutex> cpuLock;
  if (!config_.oneThread && !cpu_.MaskedHere()) cpuLock = std::unique_lock(cpu_.Lock());
  Cpu::InterruptScope scope(this);
  handler();
}

void Machine::SetAudioSink(AudioSink* sink) {
  if (!gf1_) return;
  std::lock_guard lock(bus_.DeviceLock());
  gf1_->SetSink(sink);
}

void Machine::FlushAudio() {
  if (!gf1_) return;
  std::lock_guard lock(bus_.DeviceLock());
  gf1_->RunUntil(clock_.Now());
}

void Machine::SetVideoMode(uint8_t mode) {
  std::lock_guard lock(bus_.DeviceLock());
  vga_.SetMode(mode);
}

FrameCapture Machine::CaptureFrame() {
  FrameCapture capture;
  CaptureFrame(capture);
  return capture;
}

void Machine::CaptureFrame(FrameCapture& into) {
  std::lock_guard lock(bus_.DeviceLock());
  into.time = clock_.Now();
  into.mode = vga_.Mode();
  std::copy_n(vga_.FrameMemory(), kFrameMemoryBytes, into.frameMemory.begin());
  into.palette = vga_.PaletteAsRgb();
}

void Machine::SetFrameDoneHandler(std::function<void()> handler) {
  frameDone_ = std::move(handler);
}

void Machine::FrameDone() {
  if (frameDone_) frameDone_();
}

}  // namespace machine
