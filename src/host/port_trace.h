// A log of every port access the system makes, one tab-separated line each after a header:
//   time  context  access  port  value  card
// time in 1193182 Hz ticks of virtual time (decimal), context "main" or "irq", access "out8",
// "out16" or "in8", port and value in hex (two digits for bytes, four for 16-bit writes), and,
// for the card's data ports, what the access reached as the card model decoded it, e.g.
//   1193182	irq	out16	0x344	0x4E00	voice 3 reg 0x09 = 0x4E00
// The card column is empty for every other port. Lines starting with '#' are comments.
#pragma once
#include <cstdint>
#include <filesystem>

#include "host/trace_file.h"
#include "machine/machine.h"
#include "machine/port_bus.h"

namespace host {

class PortTrace : public machine::PortObserver {
 public:
  // Creates the file and writes the header; throws std::runtime_error naming the file.
  explicit PortTrace(const std::filesystem::path& path);
  ~PortTrace() override;
  PortTrace(const PortTrace&) = delete;
  PortTrace& operator=(const PortTrace&) = delete;

  // Starts logging the accesses of this machine. Detach before the machine goes.
  void Attach(machine::Machine& machine);
  void Detach();
  // Throws naming the file when the trace could not be written in full.
  void Flush() { file_.Flush(); }
  // For a machine that went away while attached: forgets it without touching it.
  void Forget();
  void Comment(std::string_view text) { file_.Comment(text); }

  void OnPortAccess(const machine::PortAccess& access) override;

 private:
  void DescribeCardAccess(const machine::PortAccess& a, uint16_t offset);

  TraceFile file_;
  machine::PortBus* bus_ = nullptr;
  const machine::Gf1* card_ = nullptr;
  // What the card's select ports and DRAM address registers hold, followed from the accesses
  // themselves, to name what a read reaches (the card model names the writes).
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint16_t dramLow_ = 0;
  uint8_t dramHigh_ = 0;
};

}  // namespace host
