// Records the voice-register writes that reach the card, decoded from the port accesses.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/port_bus.h"

namespace veska_test {

struct CardWrite {
  uint8_t voice;
  uint8_t reg;
  uint16_t value;
};

class CardLog : public machine::PortObserver {
 public:
  explicit CardLog(uint16_t basePort) : base_(basePort) {}

  void OnPortAccess(const machine::PortAccess& access) override;

  void Clear() { writes_.clear(); }
  const std::vector<CardWrite>& Writes() const { return writes_; }

  // Values written to one register of one voice, oldest first.
  std::vector<uint16_t> Values(uint8_t voice, uint8_t reg) const;
  bool Wrote(uint8_t voice, uint8_t reg) const { return !Values(voice, reg).empty(); }
  // Voice-control writes that set the voice running (stop bits clear).
  int Starts(uint8_t voice) const;

 private:
  uint16_t base_;
  uint8_t voice_ = 0;
  uint8_t reg_ = 0;
  bool lowLatched_ = false;
  uint8_t low_ = 0;
  std::vector<CardWrite> writes_;
};

}  // namespace veska_test
