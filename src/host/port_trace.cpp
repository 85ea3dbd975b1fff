/*
 * Once attached, the port bus calls OnPortAccess for each access, which writes the first five
 * columns and passes accesses in the card's port range to DescribeCardAccess for the last. Writes
 * are described from the card's record of its latest data write, reads from register copies
 * followed here. Those copies must be updated on each select or address write, or later reads
 * would be named wrongly.
 */
#include "host/port_trace.h"

#include <cinttypes>

#include "machine/gf1/gf1.h"
#include "machine/gf1/gf1_registers.h"

namespace host {

namespace gf1 = machine::gf1;

PortTrace::PortTrace(const std::filesystem::path& path) : file_(path) {
  std::fputs("time\tcontext\taccess\tport\tvalue\tcard\n", file_.get());
}

PortTrace::~PortTrace() {
  Detach();
}

void PortTrace::Attach(machine::Machine& machine) {
  // An earlier bus must stop calling this object before its pointer is replaced.
  Detach();
  card_ = machine.gf1();
  voiceSelect_ = registerSelect_ = 0;
  dramLow_ = dramHigh_ = 0;
  bus_ = &machine.ports();
  bus_->SetObserver(this);
}

void PortTrace::Detach() {
  if (bus_ != nullptr) bus_->SetObserver(nullptr);
  Forget();
}

void PortTrace::Forget() {
  bus_ = nullptr;
  card_ = nullptr;
  std::fflush(file_.get());
}

void PortTrace::OnPortAccess(const machine::PortAccess& a) {
  // Indexed by the access kind, so the order must match PortAccessKind.
  static const char* const kKinds[] = {"out8", "out16", "in8"};
  std::fprintf(file_.get(), "%" PRIu64 "\t%s\t%s\t0x%03X\t0x%0*X\t", a.time,
               a.inInterrupt ? "irq" : "main", kKinds[static_cast<int>(a.kind)], unsigned{a.port},
               a.kind == machine::PortAccessKind::kOut16 ? 4 : 2, unsigned{a.value});
  if (card_ != nullptr) {
    // The difference wraps in 16 bits: base 0x240 and port 0x20 give 0xFDE0, which the upper bound
    // rejects, so ports below the card need no test of their own.
    const auto offset = static_cast<uint16_t>(a.port - card_->BasePort());
    if (offset >= gf1::kVoiceSelectPort && offset <= gf1::kDramPort) DescribeCardAccess(a, offset);
  }
  std::fputc('\n', file_.get());
}

void PortTrace::DescribeCardAccess(const machine::PortAccess& a, uint16_t offset) {
  std::FILE* f = file_.get();
  const bool read = a.kind == machine::PortAccessKind::kIn8;
  if (read) {
    if (offset == gf1::kDataHighPort) {
      const uint8_t r = registerSelect_;
      // Voice registers are read under numbers raised by kReadForm; only in that range does the
      // selected voice matter.
      const bool voiceRegister =
          r >= gf1::kReadForm && r <= gf1::kReadForm + gf1::kLastVoiceRegister;
      if (voiceRegister) {
        std::fprintf(f, "voice %u reg 0x%02X", unsigned{voiceSelect_}, unsigned{r});
      } else {
        std::fprintf(f, "reg 0x%02X", unsigned{r});
      }
    } else if (offset == gf1::kDramPort) {
      // The address joins four high bits to sixteen low ones: high 0x1 and low 0x2345 give
      // 0x12345.
      std::fprintf(f, "dram 0x%05X", (unsigned{dramHigh_} & 0x0F) << 16 | dramLow_);
    }
    return;
  }

  // The select ports (a 16-bit write at the voice select port sets both).
  if (offset == gf1::kVoiceSelectPort) {
    // A 16-bit write of 0x0903 selects voice 3 and register 0x09; a byte write leaves the register
    // as it was.
    voiceSelect_ = static_cast<uint8_t>(a.value & 0x1F);
    if (a.kind == machine::PortAccessKind::kOut16)
      registerSelect_ = static_cast<uint8_t>(a.value >> 8);
    return;
  }
  if (offset == gf1::kRegisterSelectPort) {
    registerSelect_ = static_cast<uint8_t>(a.value);
    return;
  }
  if (offset != gf1::kDataLowPort && offset != gf1::kDataHighPort && offset != gf1::kDramPort) {
    return;
  }
  // This relies on the card having handled the write before the observer is called; otherwise the
  // line would describe the previous one.
  const machine::Gf1DataWrite& w = card_->LastDataWrite();
  using Target = machine::Gf1DataWrite::Target;
  const int digits = gf1::IsWideRegister(w.reg) ? 4 : 2;
  switch (w.target) {
    case Target::kVoiceRegister:
      std::fprintf(f, "voice %u reg 0x%02X = 0x%0*X", unsigned{w.voice}, unsigned{w.reg}, digits,
                   unsigned{w.value});
      break;
    case Target::kGlobalRegister:
      std::fprintf(f, "reg 0x%02X = 0x%0*X", unsigned{w.reg}, digits, unsigned{w.value});
      // The address halves are followed here because a later DRAM read is named from them.
      if (w.reg == gf1::kDramAddressLow) dramLow_ = w.value;
      if (w.reg == gf1::kDramAddressHigh) dramHigh_ = static_cast<uint8_t>(w.value);
      break;
    case Target::kLowByte:
      std::fprintf(f, "low byte 0x%02X latched", unsigned{w.value});
      break;
    case Target::kDram:
      std::fprintf(f, "dram 0x%05X = 0x%02X", unsigned{w.dramAddress}, unsigned{w.value});
      break;
    case Target::kNone:
      break;
  }
}

}  // namespace host
