// A log of every port access the system makes, one line each, with the card register a data
// port write reached as the card model decoded it. Lines are tab-separated:
//   time  context  access  port  value  [what the card did]
// e.g. "1193182	irq	out16	0x344	0x4E00	voice 3 reg 0x09 = 0x4E00".
#pragma once
#include <cstdio>
#include <filesystem>

#include "machine/machine.h"
#include "machine/port_bus.h"

namespace host {

class PortTrace : public machine::PortObserver {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  PortTrace(const std::filesystem::path& path, machine::Machine& machine);
  ~PortTrace() override;
  PortTrace(const PortTrace&) = delete;
  PortTrace& operator=(const PortTrace&) = delete;

  void OnPortAccess(const machine::PortAccess& access) override;

 private:
  std::FILE* file_;
  machine::Machine& machine_;
};

}  // namespace host
