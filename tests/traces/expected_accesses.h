// The driver's port accesses as a port trace must show them, and finding them in a trace.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "trace_run.h"

namespace expected_accesses {

using trace_run::PortLine;

inline std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// What a sequence of the driver's port accesses must look like in the trace.
struct ExpectedAccess {
  std::string access;
  unsigned port;
  std::optional<unsigned> value;  // empty: whatever the card answers
  std::string card;
};

class Accesses {
 public:
  explicit Accesses(unsigned base) : base_(base) {}
  void SetBase(unsigned base) { base_ = base; }
  const std::vector<ExpectedAccess>& list() const { return list_; }

  void Out8(unsigned offset, unsigned value) { Add("out8", offset, value, ""); }
  void In8(unsigned offset, std::optional<unsigned> value, std::string card = "") {
    Add("in8", offset, value, std::move(card));
  }
  void SelectVoice(unsigned voice) { Out8(0x102, voice); }
  // Register writes: select, then the data port; the card column names what they reached.
  void Reg8(unsigned reg, unsigned value, std::optional<unsigned> voice = {}) {
    Out8(0x103, reg);
    Add("out8", 0x105, value, Target(reg, voice) + Format(" = 0x%02X", value));
  }
  void Reg16(unsigned reg, unsigned value, std::optional<unsigned> voice = {}) {
    Out8(0x103, reg);
    Add("out16", 0x104, value, Target(reg, voice) + Format(" = 0x%04X", value));
  }
  void Address(unsigned voice, unsigned highReg, uint32_t address) {
    Reg16(highReg, (address >> 7) & 0x1FFF, voice);
    Reg16(highReg + 1, (address & 0x7F) << 9, voice);
  }
  void Delay(int times) {
    for (int i = 0; i < 7 * times; ++i) In8(0x100, card_ ? std::nullopt : std::optional(0xFFu));
  }
  void Poke(uint32_t address, unsigned value) {
    Reg16(0x43, address & 0xFFFF);
    Reg8(0x44, (address >> 16) & 0xFF);
    Add("out8", 0x107, value, Format("dram 0x%05X = 0x%02X", address, value));
  }
  void Peek(uint32_t address, unsigned value) {
    Reg16(0x43, address & 0xFFFF);
    Reg8(0x44, (address >> 16) & 0xFF);
    In8(0x107, value, Format("dram 0x%05X", address));
  }
  // Whether the card sits at the base: only then does it decode the accesses.
  void SetCardHere(bool here) { card_ = here; }

 private:
  static std::string Target(unsigned reg, std::optional<unsigned> voice) {
    return voice ? Format("voice %u reg 0x%02X", *voice, reg) : Format("reg 0x%02X", reg);
  }
  void Add(const char* access, unsigned offset, std::optional<unsigned> value, std::string card) {
    list_.push_back({access, base_ + offset, value, card_ ? std::move(card) : std::string()});
  }

  unsigned base_;
  bool card_ = true;
  std::vector<ExpectedAccess> list_;
};

inline bool Matches(const PortLine& line, const ExpectedAccess& e) {
  return line.access == e.access && line.port == e.port && (!e.value || line.value == *e.value) &&
         line.card == e.card;
}

// Where the expected accesses appear one after another among lines; reports the closest
// miss when they do not.
inline std::optional<std::size_t> FindRun(const std::vector<PortLine>& lines,
                                          const std::vector<ExpectedAccess>& expected) {
  std::size_t bestStart = 0;
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i + expected.size() <= lines.size(); ++i) {
    std::size_t k = 0;
    while (k < expected.size() && Matches(lines[i + k], expected[k])) ++k;
    if (k == expected.size()) return i;
    if (k > bestLength) {
      bestLength = k;
      bestStart = i;
    }
  }
  const ExpectedAccess& e = expected[bestLength];
  ADD_FAILURE() << "accesses 0.." << bestLength << " of " << expected.size()
                << " found; next expected " << e.access << " 0x" << std::hex << e.port << " 0x"
                << e.value.value_or(0) << std::dec << " [" << e.card << "], trace has "
                << (bestStart + bestLength < lines.size() ? lines[bestStart + bestLength]
                                                          : PortLine{});
  return std::nullopt;
}

// The probe of every candidate base up to the card's (unless the driver knows the base
// already), then the reset at the card's base.
inline std::vector<ExpectedAccess> DetectAndReset(unsigned cardBase, bool probe = true) {
  Accesses a(0x210);
  for (unsigned candidate = 0x210; probe && candidate <= cardBase; candidate += 0x10) {
    a.SetBase(candidate);
    a.SetCardHere(candidate == cardBase);
    a.Reg8(0x4C, 0);
    a.Delay(2);
    a.Reg8(0x4C, 1);
    a.Poke(0, 0xAA);
    a.Poke(0x100, 0x55);
    a.Peek(0, candidate == cardBase ? 0xAA : 0xFF);
  }
  a.SetBase(cardBase);
  a.SetCardHere(true);
  a.Reg8(0x4C, 0);
  a.Delay(10);
  a.Reg8(0x4C, 1);
  a.Delay(10);
  a.Reg8(0x41, 0);
  a.Reg8(0x41, 0);
  a.Reg8(0x45, 0);
  a.Reg8(0x49, 0);
  a.Reg8(0x0E, 0xCD);
  a.Reg8(0x0E, 0xCD);  // the active voices once more, then every voice parked
  for (unsigned v = 0; v < 14; ++v) {
    a.SelectVoice(v);
    a.Reg8(0x00, 2, v);
    a.Reg8(0x0D, 2, v);
    a.Reg16(0x0A, 0, v);
    a.Reg16(0x0B, 0, v);
    a.Reg16(0x09, 0, v);
  }
  a.In8(0x6, std::nullopt);
  a.Reg8(0x4C, 7);
  a.Delay(1);
  a.Out8(0xF, 5);
  a.Out8(0x0, 0x0B);
  a.Out8(0xB, 0);
  a.Out8(0xF, 0);
  a.Out8(0x0, 9);
  return a.list();
}

}  // namespace expected_accesses
