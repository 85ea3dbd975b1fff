/*
 * Turns raw port accesses into a list of completed voice-register writes. OnPortAccess remembers
 * the selected voice and register between calls, and the queries filter the resulting list in
 * order.
 */
#include "card_log.h"

namespace veska_test {

void CardLog::OnPortAccess(const machine::PortAccess& access) {
  if (access.kind == machine::PortAccessKind::kIn8) return;
  const int offset = access.port - base_;
  if (offset == 0x102) {
    voice_ = static_cast<uint8_t>(access.value & 0x1F);
  } else if (offset == 0x103) {
    reg_ = static_cast<uint8_t>(access.value);
    // A new selection drops a pending low byte, so it cannot leak into another register.
    lowLatched_ = false;
  } else if (offset == 0x104 && access.kind == machine::PortAccessKind::kOut16) {
    writes_.push_back({voice_, reg_, access.value});
  } else if (offset == 0x104) {
    low_ = static_cast<uint8_t>(access.value);
    lowLatched_ = true;
  } else if (offset == 0x105) {
    // Low 0x34 then high 0x12 gives 0x1234; a lone 0x12 is stored as 0x0012.
    const uint16_t value = lowLatched_ ? static_cast<uint16_t>(access.value << 8 | low_)
                                       : static_cast<uint16_t>(access.value & 0xFF);
    writes_.push_back({voice_, reg_, value});
    lowLatched_ = false;
  }
}

std::vector<uint16_t> CardLog::Values(uint8_t voice, uint8_t reg) const {
  std::vector<uint16_t> values;
  for (const CardWrite& w : writes_) {
    if (w.voice == voice && w.reg == reg) values.push_back(w.value);
  }
  return values;
}

int CardLog::Starts(uint8_t voice) const {
  int starts = 0;
  for (uint16_t control : Values(voice, 0x00)) {
    if ((control & 0x03) == 0) ++starts;
  }
  return starts;
}

}  // namespace veska_test
