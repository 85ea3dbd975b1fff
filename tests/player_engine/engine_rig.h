// A fresh emulated PC bound to the platform for each test, with a log of the port accesses the
// player makes: card register writes decoded per voice, timer programming and end-of-interrupt
// commands. Together with test_song.h this drives the engine as the timer would.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gus/gus.h"
#include "machine/interrupt_vectors.h"
#include "machine/machine.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "platform/binding.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"
#include "player_engine/test_song.h"

namespace veska::testing {

// GF1 voice registers, as the driver writes them.
enum GusRegister : uint8_t {
  kRegVoiceControl = 0x00,
  kRegFrequency = 0x01,
  kRegLoopStartHigh = 0x02,
  kRegLoopStartLow = 0x03,
  kRegLoopEndHigh = 0x04,
  kRegLoopEndLow = 0x05,
  kRegRampRate = 0x06,
  kRegRampStart = 0x07,
  kRegRampEnd = 0x08,
  kRegCurrentVolume = 0x09,
  kRegCurrentHigh = 0x0A,
  kRegCurrentLow = 0x0B,
  kRegPan = 0x0C,
  kRegRampControl = 0x0D,
};

struct RegisterWrite {
  uint8_t voice;
  uint8_t reg;
  uint16_t value;
};

class PortLog : public machine::PortObserver {
 public:
  explicit PortLog(machine::Machine& m) : machine_(m) { writes.reserve(1 << 16); }

  void OnPortAccess(const machine::PortAccess& a) override {
    const bool out = a.kind != machine::PortAccessKind::kIn8;
    if (out) ++outCount;
    if (a.kind == machine::PortAccessKind::kOut8 && a.port == 0x20 && a.value == 0x20) {
      eoiAtInterrupt.push_back(machine_.DeliveredInterrupts());
    }
    if (!out) return;
    if (a.port == gusVoiceSelectPort) {
      voice_ = static_cast<uint8_t>(a.value);
    } else if (a.port == gusRegisterSelectPort) {
      reg_ = static_cast<uint8_t>(a.value);
    } else if ((a.port == gusDataLowPort && a.kind == machine::PortAccessKind::kOut16) ||
               a.port == gusDataHighPort) {
      if (writes.size() < writes.capacity()) writes.push_back({voice_, reg_, a.value});
    }
  }

  void Clear() {
    writes.clear();
    eoiAtInterrupt.clear();
    outCount = 0;
  }
  std::vector<RegisterWrite> For(uint8_t voice, uint8_t reg) const {
    std::vector<RegisterWrite> out;
    for (const auto& w : writes) {
      if (w.voice == voice && w.reg == reg) out.push_back(w);
    }
    return out;
  }
  std::optional<uint16_t> Last(uint8_t voice, uint8_t reg) const {
    auto all = For(voice, reg);
    if (all.empty()) return std::nullopt;
    return all.back().value;
  }
  // The byte address last written to a high/low address register pair of a voice.
  std::optional<uint32_t> LastAddress(uint8_t voice, uint8_t highReg) const {
    auto high = Last(voice, highReg);
    auto low = Last(voice, static_cast<uint8_t>(highReg + 1));
    if (!high || !low) return std::nullopt;
    return (static_cast<uint32_t>(*high & 0x1FFF) << 7) | (*low >> 9);
  }
  bool Touched(uint8_t voice) const {
    for (const auto& w : writes) {
      if (w.voice == voice) return true;
    }
    return false;
  }

  std::vector<RegisterWrite> writes;
  std::vector<uint64_t> eoiAtInterrupt;  // delivered-interrupt count at each EOI
  int outCount = 0;

 private:
  machine::Machine& machine_;
  uint8_t voice_ = 0;
  uint8_t reg_ = 0;
};

inline machine::MachineConfig RigConfig() {
  machine::MachineConfig config;
  config.gusPresent = false;  // the log decodes what the driver sends
  return config;
}

// A machine bound to the platform, the card's ports set as detection would leave them, the
// player initialised and an empty TestSong ready to fill.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : machine_(RigConfig()), log_(machine_) {
    platform::BindMachine(&machine_);
    machine_.ports().SetObserver(&log_);
    SetCardPorts(0x240);
    PlayerInit();
    gusRateFactor = 7056;
    song_ = std::make_unique<TestSong>();
  }
  ~EngineTest() override {
    if (playing == 1) PlayerStop();
    machine_.ports().SetObserver(nullptr);
    platform::BindMachine(nullptr);
  }

  static void SetCardPorts(uint16_t base) {
    gusBasePort = base;
    gusVoiceSelectPort = static_cast<uint16_t>(base + 0x102);
    gusRegisterSelectPort = static_cast<uint16_t>(base + 0x103);
    gusDataLowPort = static_cast<uint16_t>(base + 0x104);
    gusDataHighPort = static_cast<uint16_t>(base + 0x105);
    gusDramPort = static_cast<uint16_t>(base + 0x107);
  }

  // Installs the song and starts it; the log then holds only what follows.
  void Start() {
    song_->Install();
    PlayerStart();
    log_.Clear();
    song_->ClearCalls();
  }

  // Runs the machine until exactly one more timer interrupt has been delivered.
  void OneInterrupt() {
    const uint64_t before = machine_.DeliveredInterrupts();
    machine_.Advance(machine_.pit().Divisor());
    ASSERT_EQ(machine_.DeliveredInterrupts(), before + 1);
  }

  // The number of interrupts from one sequencer tick to the next over `interrupts` interrupts,
  // seen as changes of `tick` (at a speed high enough that every tick changes it).
  std::vector<int> TickLengths(int interrupts) {
    std::vector<int> lengths;
    int last = 0;
    uint8_t seen = tick;
    for (int i = 1; i <= interrupts; ++i) {
      OneInterrupt();
      if (tick != seen) {
        lengths.push_back(i - last);
        last = i;
        seen = tick;
      }
    }
    return lengths;
  }

  // Ticks of the sequencer without the timer, as the handler would call them.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) PlayerTick();
  }

  machine::Machine machine_;
  PortLog log_;
  std::unique_ptr<TestSong> song_;
};

}  // namespace veska::testing
