// The emulated PC: owns every device and runs them on the virtual clock.
//
// Contract shared by the host, the platform seam and the tests. Members may be added; the
// names below are relied on across the tree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/ticks.h"

namespace machine {

class PortBus;
class Pit;
class Pic;
class Cpu;
class InterruptVectors;
class Vga;
class Gf1;
class DosFiles;
class DosHeap;
class Console;

struct MachineConfig {
  std::filesystem::path dataDir;           // the emulated DOS current directory
  bool gusPresent = true;                  // false: nothing claims the card's ports
  uint16_t gusBasePort = 0x240;            // 0x210 .. 0x260
  uint32_t gusMemoryBytes = 1024 * 1024;   // 256, 512 or 1024 KB
  std::optional<uint32_t> heapLimitBytes;  // unlimited when empty
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const;

  Clock& clock();
  PortBus& ports();
  Pit& pit();
  Pic& pic();
  Cpu& cpu();
  InterruptVectors& vectors();
  Vga& vga();
  Gf1* gf1();  // null when no card is fitted
  DosFiles& files();
  DosHeap& heap();
  Console& console();

  // Runs the card and the timer up to Now() + ticks in time order, delivering every interrupt
  // that falls due (on the calling thread) and handing the card's output to the audio sink.
  void Advance(Ticks ticks);
  void SetAudioSink(AudioSink* sink);

  // Called by platform::FrameDone on the main flow. The host decides what a frame costs and
  // what it shows; may throw to unwind the main flow (quit).
  void SetFrameDoneHandler(std::function<void()> handler);
  void FrameDone();

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace machine
