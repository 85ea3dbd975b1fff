// The emulated PC: owns every device and runs them on the virtual clock.
//
// Contract shared by the host, the platform seam and the tests. Members may be added; the
// names below are relied on across the tree.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cpu.h"
#include "machine/dos_files.h"
#include "machine/dos_heap.h"
#include "machine/interrupt_vectors.h"
#include "machine/memory_file.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "machine/ticks.h"
#include "machine/vga.h"

namespace machine {

class Gf1;

using InterruptHandler = void (*)();

// What the display shows: the frame memory window and the DAC as 8-bit RGB.
struct FrameCapture {
  Ticks time = 0;
  uint8_t mode = 3;
  std::array<uint8_t, 65536> frameMemory{};
  std::array<uint8_t, 256 * 3> palette{};  // r, g, b per colour
};

struct MachineConfig {
  std::filesystem::path dataDir;  // the emulated DOS current directory
  // With no dataDir, the current directory holds these files instead (kept alive by the caller).
  std::span<const MemoryFile> memoryFiles;
  bool gusPresent = true;                  // false: nothing claims the card's ports
  uint16_t gusBasePort = 0x240;            // 0x210 .. 0x260
  uint32_t gusMemoryBytes = 1024 * 1024;   // 256, 512 or 1024 KB
  double gusGainDb = 0;                    // the card's output level against its default
  bool gusAnalog = true;                   // the line output's analog stage after the DAC
  std::optional<uint32_t> heapLimitBytes;  // unlimited when empty
  // Only one thread ever runs the machine (the deterministic runs): no device lock is taken.
  bool oneThread = false;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }

  Clock& clock() { return clock_; }
  PortBus& ports() { return bus_; }
  Pit& pit() { return pit_; }
  Pic& pic() { return pic_; }
  Cpu& cpu() { return cpu_; }
  InterruptVectors& vectors() { return vectors_; }
  Vga& vga() { return vga_; }
  Gf1* gf1() { return gf1_.get(); }  // null when no card is fitted
  DosFiles& files() { return files_; }
  DosHeap& heap() { return heap_; }
  Console& console() { return console_; }

  // Runs the card and the timer up to Now() + ticks in time order, delivering every interrupt
  // that falls due (on the calling thread) and handing the card's output to the audio sink.
  // One thread at a time advances the machine.
  void Advance(Ticks ticks);
  void SetAudioSink(AudioSink* sink);
  // Hands the sink the card's output up to Now() (inside an Advance the card otherwise keeps it
  // until the end): for a listener that marks a moment in the sound, such as a row start.
  void FlushAudio();

  // Delivers an IRQ that is due and allowed now, on the calling thread (after STI, or after an
  // EOI outside the handler). Returns whether a handler ran.
  bool DeliverPendingInterrupt();
  // Runs handler as the processor would on an interrupt (interrupts off); used to chain.
  void CallInterruptHandler(InterruptHandler handler);
  // Interrupts delivered since power-on.
  uint64_t DeliveredInterrupts() const { return delivered_.load(std::memory_order_acquire); }

  // BIOS INT 10h set mode, under the device lock.
  void SetVideoMode(uint8_t mode);
  // A copy of the frame memory and the palette (take it on the main flow, e.g. at FrameDone).
  FrameCapture CaptureFrame();
  // The same into a capture that already exists (no 64 KB of zeros and no copy of it first).
  void CaptureFrame(FrameCapture& into);

  // Called by platform::FrameDone on the main flow. The host decides what a frame costs and
  // what it shows; may throw to unwind the main flow (quit).
  void SetFrameDoneHandler(std::function<void()> handler);
  void FrameDone();

 private:
  MachineConfig config_;
  Clock clock_;
  PortBus bus_;
  Pit pit_;
  Pic pic_;
  Cpu cpu_;
  InterruptVectors vectors_;
  Vga vga_;
  std::unique_ptr<Gf1> gf1_;
  Console console_;
  DosFiles files_;
  DosHeap heap_;
  std::function<void()> frameDone_;
  std::atomic<uint64_t> delivered_{0};
};

}  // namespace machine
