// The traces a command line asked for (--trace-ports, --trace-ticks). The files are created
// up front; the traces then follow one machine at a time. Nothing is attached, and nothing
// costs time, for a trace that was not asked for.
#pragma once
#include <memory>
#include <string_view>

#include "host/options.h"
#include "host/port_trace.h"
#include "host/tick_trace.h"

namespace host {

class Traces {
 public:
  Traces() = default;
  // Throws std::runtime_error naming a file that cannot be created.
  explicit Traces(const MachineOptions& options) {
    if (options.tracePorts) ports_ = std::make_unique<PortTrace>(*options.tracePorts);
    if (options.traceTicks) ticks_ = std::make_unique<TickTrace>(*options.traceTicks);
  }

  // Follows this machine from now on (before anything reaches it, to see start-up too).
  void Attach(machine::Machine& machine) {
    if (ports_) ports_->Attach(machine);
    if (ticks_) ticks_->Attach(machine);
  }
  // Stops following the machine; call while it still exists.
  void Detach() {
    if (ports_) ports_->Detach();
    if (ticks_) ticks_->Detach();
  }
  // The machine went away while attached (a constructor that threw): let go of it untouched.
  void Forget() {
    if (ports_) ports_->Forget();
    if (ticks_) ticks_->Detach();
  }
  // Writes out both traces; throws std::runtime_error naming a file that could not be
  // written in full, so that the run fails.
  void Flush() {
    if (ports_) ports_->Flush();
    if (ticks_) ticks_->Flush();
  }
  // A '#' line in each trace, e.g. where a new run of the song begins.
  void Comment(std::string_view text) {
    if (ports_) ports_->Comment(text);
    if (ticks_) ticks_->Comment(text);
  }

 private:
  std::unique_ptr<PortTrace> ports_;
  std::unique_ptr<TickTrace> ticks_;
};

// Keeps traces on one machine for as long as it lives: declare it after the machine's owner,
// so that it detaches them before the machine goes.
class TracesAttached {
 public:
  TracesAttached(Traces& traces, machine::Machine& machine) : traces_(traces) {
    traces_.Attach(machine);
  }
  ~TracesAttached() { traces_.Detach(); }
  TracesAttached(const TracesAttached&) = delete;
  TracesAttached& operator=(const TracesAttached&) = delete;

 private:
  Traces& traces_;
};

}  // namespace host
