#include "host/port_trace.h"

#include <cinttypes>
#include <stdexcept>

#include "machine/gf1/gf1.h"

namespace host {

PortTrace::PortTrace(const std::filesystem::path& path, machine::Machine& machine)
    : file_(std::fopen(path.c_str(), "w")), machine_(machine) {
  if (file_ == nullptr) throw std::runtime_error(path.string() + ": cannot create trace file");
  static char buffer[1 << 16];
  std::setvbuf(file_, buffer, _IOFBF, sizeof buffer);
  std::fputs("# time_ticks\tcontext\taccess\tport\tvalue\tcard\n", file_);
  machine_.ports().SetObserver(this);
}

PortTrace::~PortTrace() {
  machine_.ports().SetObserver(nullptr);
  std::fclose(file_);
}

void PortTrace::OnPortAccess(const machine::PortAccess& a) {
  static const char* const kKinds[] = {"out8", "out16", "in8"};
  std::fprintf(file_, "%" PRIu64 "\t%s\t%s\t0x%03X\t0x%0*X", a.time, a.inInterrupt ? "irq" : "main",
               kKinds[static_cast<int>(a.kind)], a.port,
               a.kind == machine::PortAccessKind::kOut16 ? 4 : 2, a.value);
  const machine::Gf1* card = machine_.gf1();
  if (card != nullptr && a.kind != machine::PortAccessKind::kIn8) {
    const uint16_t offset = static_cast<uint16_t>(a.port - card->BasePort());
    if (offset == 0x104 || offset == 0x105 || offset == 0x107) {
      const machine::Gf1DataWrite& w = card->LastDataWrite();
      using Target = machine::Gf1DataWrite::Target;
      switch (w.target) {
        case Target::kVoiceRegister:
          std::fprintf(file_, "\tvoice %u reg 0x%02X = 0x%04X", w.voice, w.reg, w.value);
          break;
        case Target::kGlobalRegister:
          std::fprintf(file_, "\treg 0x%02X = 0x%04X", w.reg, w.value);
          break;
        case Target::kLowByte:
          std::fprintf(file_, "\tlow byte 0x%02X latched", w.value);
          break;
        case Target::kDram:
          std::fprintf(file_, "\tdram 0x%05X = 0x%02X", w.dramAddress, w.value);
          break;
        case Target::kNone:
          break;
      }
    }
  }
  std::fputc('\n', file_);
}

}  // namespace host
