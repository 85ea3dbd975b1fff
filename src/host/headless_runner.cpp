/*
 * Runs an entry point against a freshly bound machine and collects the result. Each frame-done
 * call charges the frame's time, hands the frame to the observer and may throw StopRun, which
 * unwinds the entry point back to MachineSession::Run. The session must outlive everything that
 * touches the machine, and its destructor undoes the binding.
 */
#include "host/headless_runner.h"

#include <memory>
#include <stdexcept>

#include "host/bundled_files.h"
#include "machine/console.h"
#include "machine/gf1/gf1.h"
#include "machine/program_exit.h"
#include "platform/binding.h"
#include "presentation/presentation.h"

namespace host {

FrameTicker::FrameTicker(uint32_t fps) : fps_(fps) {
  if (fps == 0) throw std::invalid_argument("frame rate must be at least 1");
}

machine::Ticks FrameTicker::Next() {
  // The remainder carries what the division left over: a 10 Hz clock at 3 fps would give 3, 3, 4,
  // exactly 10 ticks a second.
  remainder_ += machine::kTimerClockHz;
  const machine::Ticks ticks = remainder_ / fps_;
  remainder_ %= fps_;
  return ticks;
}

MachineSession::MachineSession(const machine::MachineConfig& config)
    : machine_(config), previous_(platform::BoundMachine()) {
  // The earlier binding was saved in the initialiser list and comes back in the destructor, so
  // nested sessions must end in reverse order.
  platform::BindMachine(&machine_);
}

MachineSession::~MachineSession() {
  // RunHeadless's handler refers to locals that are destroyed before the session, so it is removed
  // before anything else is done with the machine.
  machine_.SetFrameDoneHandler(nullptr);
  try {
    // Hands the card's last frames to the sink, which may fail (a full disk) or have failed
    // already; a sink that cares reports it again when it is finished.
    machine_.SetAudioSink(nullptr);
  } catch (...) {
  }
  platform::BindMachine(previous_);
}

std::optional<int> MachineSession::Run(const std::function<void()>& entry) {
  try {
    // Exceptions other than ProgramExit and StopRun pass through to the caller.
    entry();
    return 0;
  } catch (const machine::ProgramExit& e) {
    return e.code();
  } catch (const StopRun&) {
    return std::nullopt;
  }
}

machine::MachineConfig HeadlessOptions::MachineConfigFor() const {
  machine::MachineConfig c = machine;
  UsePresentationFiles(c, dataDir);
  c.oneThread = true;
  return c;
}

HeadlessResult RunHeadless(const HeadlessOptions& options, HeadlessObserver* observer,
                           machine::AudioSink* audio) {
  FrameTicker ticker(options.fps);
  MachineSession session(options.MachineConfigFor());
  machine::Machine& m = session.machine();
  HeadlessResult result;

  // A destructor sends OnEnd so that it also happens when an exception leaves the run. Declared
  // after the session, it runs while the machine still exists.
  struct EndNotice {
    HeadlessObserver* observer;
    machine::Machine& machine;
    ~EndNotice() {
      if (observer != nullptr) observer->OnEnd(machine);
    }
  } endNotice{observer, m};
  if (observer != nullptr) observer->OnStart(m);

  if (observer != nullptr) {
    m.console().SetListener([observer](std::string_view bytes) { observer->OnConsole(bytes); });
  }
  m.SetAudioSink(audio);
  const bool pictures = observer != nullptr && observer->WantsPictures();
  auto frame = std::make_unique<machine::FrameCapture>();
  m.SetFrameDoneHandler([&] {
    // Time advances before the capture, so the frame's stamp includes its own cost.
    m.Advance(ticker.Next());
    const uint64_t index = result.frames++;
    if (observer != nullptr) {
      if (pictures) {
        m.CaptureFrame(*frame);
      } else {
        frame->time = m.clock().Now();
      }
      observer->OnFrame(index, *frame);
    }
    // Checked after the observer has seen the frame: with maxFrames 3, frames 0, 1 and 2 are
    // delivered before the run stops.
    if (options.maxFrames && result.frames >= *options.maxFrames) throw StopRun{};
  });

  result.exitCode = session.Run(options.entry ? options.entry : [] { veska::PresentationMain(); });
  result.endTime = m.clock().Now();
  result.console = m.console().Bytes();
  if (m.gf1() != nullptr) result.clippedSamples = m.gf1()->ClipCount();
  m.console().SetListener(nullptr);
  return result;
}

}  // namespace host
