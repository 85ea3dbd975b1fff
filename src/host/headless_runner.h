// Running the system deterministically on one thread: a fresh machine bound to the platform,
// the entry point on the calling thread, and each frame charged its CPU time at the frame-done
// call. Same inputs give the same frames, audio and console bytes, every run.
//
// The pieces (MachineSession for binding and running, FrameTicker for stepping) serve other
// entry points too, e.g. a module player loop that advances the machine without frames.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machine/audio_sink.h"
#include "machine/machine.h"
#include "machine/ticks.h"

namespace host {

// The time one frame costs: kTimerClockHz / fps ticks, the fraction carried exactly so that
// no drift builds up.
class FrameTicker {
 public:
  explicit FrameTicker(uint32_t fps);
  machine::Ticks Next();
  uint32_t Fps() const { return fps_; }

 private:
  uint32_t fps_;
  uint64_t remainder_ = 0;
};

// Thrown from a frame-done handler to end a run early (a frame limit, a quit request).
struct StopRun {};

// A fresh machine, bound to the platform for the session's lifetime.
class MachineSession {
 public:
  explicit MachineSession(const machine::MachineConfig& config);
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  machine::Machine& machine() { return machine_; }

  // Runs entry on the calling thread until it ends the program and returns the exit code
  // (an entry that simply returns counts as exit code 0). Empty when StopRun ended it.
  std::optional<int> Run(const std::function<void()>& entry);

 private:
  machine::Machine machine_;
  machine::Machine* previous_;
};

class HeadlessObserver {
 public:
  virtual ~HeadlessObserver() = default;
  // After each frame, with the frame memory and palette as shown and the virtual time at which
  // the frame's charged time ended.
  virtual void OnFrame(uint64_t /*index*/, const machine::FrameCapture& /*frame*/) {}
  // False: the captures OnFrame sees hold the time alone (their pixels are not taken), which
  // spares a copy of the frame memory a frame when nobody looks at the pictures.
  virtual bool WantsPictures() const { return true; }
  // Console bytes (code page 437) as the program writes them.
  virtual void OnConsole(std::string_view /*bytes*/) {}
  // With the fresh machine, before the entry point runs (to attach traces to start-up too),
  // and when the run is over (also one that failed), while the machine still exists.
  virtual void OnStart(machine::Machine& /*machine*/) {}
  virtual void OnEnd(machine::Machine& /*machine*/) {}
};

struct HeadlessOptions {
  // The card and the heap limit; the DOS directory comes from dataDir, and one thread runs it.
  machine::MachineConfig machine;
  // The presentation's files; empty: those built into the program.
  std::filesystem::path dataDir;
  uint32_t fps = 70;
  // Stop after this many frames (the result then has no exit code).
  std::optional<uint64_t> maxFrames;
  // The system's entry point; veska::PresentationMain when empty.
  std::function<void()> entry;

  machine::MachineConfig MachineConfigFor() const;
};

struct HeadlessResult {
  std::optional<int> exitCode;  // empty when stopped by maxFrames
  uint64_t frames = 0;
  machine::Ticks endTime = 0;
  std::string console;          // every byte written, code page 437
  uint64_t clippedSamples = 0;  // card output samples held at the 16-bit rails
};

HeadlessResult RunHeadless(const HeadlessOptions& options, HeadlessObserver* observer = nullptr,
                           machine::AudioSink* audio = nullptr);

}  // namespace host
