// The traces a command line asked for (--trace-ports, --trace-ticks), open for one machine.
#pragma once
#include <memory>

#include "host/options.h"
#include "host/port_trace.h"
#include "host/tick_trace.h"

namespace host {

struct Traces {
  std::unique_ptr<PortTrace> ports;
  std::unique_ptr<TickTrace> ticks;

  void Open(const MachineOptions& options, machine::Machine& machine) {
    if (options.tracePorts) ports = std::make_unique<PortTrace>(*options.tracePorts, machine);
    if (options.traceTicks) ticks = std::make_unique<TickTrace>(*options.traceTicks, machine);
  }
};

}  // namespace host
