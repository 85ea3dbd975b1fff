// A fresh emulated PC per test with the module written into its data directory, the player
// state as PlayerInit leaves it, and a trace of every card-memory access the loader makes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gus/gus.h"
#include "loader/load_module.h"
#include "machine/dos_files.h"
#include "machine/dos_heap.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "machine/program_exit.h"
#include "platform/binding.h"
#include "player/pattern_store.h"
#include "player/player_state.h"
#include "support/module_builder.h"

namespace loader_test {

constexpr uint16_t kBase = 0x240;

// One operation on card memory as the port sequence shows it.
struct CardOp {
  enum Kind { kUpload, kPoke, kPeek } kind;
  uint32_t address;
  std::vector<uint8_t> bytes;  // upload: every byte written; poke: the one byte
};

// Decodes the GF1 DRAM port sequences: an upload selects the high address register, writes
// it and selects the low register before its first byte; a poke or peek selects the low
// register first. Also remembers the last active-voice count written.
class CardTrace : public machine::PortObserver {
 public:
  void OnPortAccess(const machine::PortAccess& a) override {
    using K = machine::PortAccessKind;
    const uint16_t offset = static_cast<uint16_t>(a.port - kBase);
    if (a.kind == K::kOut8 && offset == 0x103) {
      const uint8_t reg = static_cast<uint8_t>(a.value);
      if (reg == 0x44) highFollowsLow_ = last_ == Last::kLowWrite;
      if (reg == 0x43) {
        if (last_ == Last::kHighWrite && !highFollowsLow_) {
          ops.push_back({CardOp::kUpload, Address(), {}});
          uploading_ = true;
          uploadStartPending_ = true;
        } else if (last_ != Last::kHighWrite) {
          uploading_ = false;
        }
      }
      selected_ = reg;
      last_ = Last::kOther;
      return;
    }
    if (a.kind == K::kOut16 && offset == 0x104) {
      if (selected_ == 0x43) low_ = a.value;
      if (uploadStartPending_) {
        ops.back().address = Address();
        uploadStartPending_ = false;
      }
      last_ = Last::kLowWrite;
      return;
    }
    if (a.kind == K::kOut8 && offset == 0x105) {
      if (selected_ == 0x44) high_ = static_cast<uint8_t>(a.value);
      if (selected_ == 0x0E) lastVoice = a.value & 0x1F;
      last_ = Last::kHighWrite;
      return;
    }
    if (offset == 0x107) {
      if (a.kind == K::kOut8) {
        memory[Address()] = static_cast<uint8_t>(a.value);
        if (uploading_) {
          ops.back().bytes.push_back(static_cast<uint8_t>(a.value));
        } else {
          ops.push_back({CardOp::kPoke, Address(), {static_cast<uint8_t>(a.value)}});
        }
      } else if (a.kind == K::kIn8) {
        ops.push_back({CardOp::kPeek, Address(), {}});
      }
    }
    last_ = Last::kOther;
  }

  std::vector<uint32_t> UploadSizes() const {
    std::vector<uint32_t> sizes;
    for (const CardOp& op : ops) {
      if (op.kind == CardOp::kUpload) sizes.push_back(static_cast<uint32_t>(op.bytes.size()));
    }
    return sizes;
  }
  std::vector<uint32_t> PokeAddresses() const {
    std::vector<uint32_t> addresses;
    for (const CardOp& op : ops) {
      if (op.kind == CardOp::kPoke) addresses.push_back(op.address);
    }
    return addresses;
  }
  std::vector<uint32_t> PeekAddresses() const {
    std::vector<uint32_t> addresses;
    for (const CardOp& op : ops) {
      if (op.kind == CardOp::kPeek) addresses.push_back(op.address);
    }
    return addresses;
  }
  uint8_t At(uint32_t address) const {
    auto it = memory.find(address);
    return it == memory.end() ? 0 : it->second;
  }

  std::vector<CardOp> ops;
  std::map<uint32_t, uint8_t> memory;
  std::optional<int> lastVoice;

 private:
  enum class Last { kOther, kLowWrite, kHighWrite };
  uint32_t Address() const { return uint32_t{high_} << 16 | low_; }
  uint8_t selected_ = 0;
  uint16_t low_ = 0;
  uint8_t high_ = 0;
  Last last_ = Last::kOther;
  bool highFollowsLow_ = false;
  bool uploading_ = false;
  bool uploadStartPending_ = false;
};

// The player state the loaders start from (what PlayerInit leaves), with the default store.
inline void ResetPlayerState() {
  using namespace veska;
  if (patternStore.FreeAllPatterns != nullptr) patternStore.FreeAllPatterns();
  std::fill(std::begin(orderList), std::end(orderList), uint8_t{0});
  std::memset(instruments, 0, sizeof instruments);
  std::memset(sampleAddress, 0, sizeof sampleAddress);
  std::memset(channelSettings, 0, sizeof channelSettings);
  std::memset(defaultPan, 0, sizeof defaultPan);
  orderCount = patternCount = instrumentCount = 0;
  initialSpeed = initialTempo = moduleFormat = 0;
  channelCount = activeChannels = 4;
  loaded = 0;
  cardMemoryNext = 16;
  gusRateFactor = 7056;
  loadError = 0xFFFF;
  InstallDefaultPatternStore();
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("veska_loader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StartMachine(std::nullopt);
    ResetPlayerState();
  }

  // A fresh machine over the same data directory, with the heap capped when a limit is given.
  void StartMachine(std::optional<uint32_t> heapLimit) {
    if (machine_) machine_->ports().SetObserver(nullptr);
    machine_.reset();
    machine::MachineConfig config;
    config.heapLimitBytes = heapLimit;
    config.dataDir = dir_;
    config.gusBasePort = kBase;
    machine_ = std::make_unique<machine::Machine>(config);
    machine_->ports().SetObserver(&trace);
    platform::BindMachine(machine_.get());
    veska::gusBasePort = kBase;
    veska::gusVoiceSelectPort = kBase + 0x102;
    veska::gusRegisterSelectPort = kBase + 0x103;
    veska::gusDataLowPort = kBase + 0x104;
    veska::gusDataHighPort = kBase + 0x105;
    veska::gusDramPort = kBase + 0x107;
  }

  void TearDown() override {
    veska::patternStore.FreeAllPatterns();
    machine_->ports().SetObserver(nullptr);
    platform::BindMachine(nullptr);
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Writes the module as veska.wav and loads it; the exit code when the program ends instead.
  std::optional<int> Load(const std::vector<uint8_t>& bytes) {
    WriteFile("veska.wav", bytes);
    return LoadFile("veska.wav");
  }
  std::optional<int> LoadFile(const char* name) {
    // A program end leaves its files and blocks behind: later checks count from here.
    filesBefore_ = machine_->files().OpenCount();
    blocksBefore_ = machine_->heap().BlocksInUse();
    try {
      veska::LoadModule(name);
    } catch (const machine::ProgramExit& exit) {
      return exit.code();
    }
    return std::nullopt;
  }

  // After a load that ended normally: buffers returned, file closed.
  void ExpectCleanEnd() {
    EXPECT_EQ(machine_->files().OpenCount(), filesBefore_);
    size_t blocks = 0;
    for (int p = 0; p < 128; ++p) {
      if (veska::patternStore.GetPattern(static_cast<uint16_t>(p)) != nullptr) ++blocks;
    }
    EXPECT_EQ(machine_->heap().BlocksInUse(), blocksBefore_ + blocks);
  }

  const veska::PatternCell& CellAt(int pattern, int row, int channel) {
    const veska::PatternCell* block =
        veska::patternStore.GetPattern(static_cast<uint16_t>(pattern));
    EXPECT_NE(block, nullptr);
    static const veska::PatternCell kMissing{};
    if (block == nullptr) return kMissing;
    return block[row * veska::channelCount + channel];
  }

  machine::Machine& M() { return *machine_; }
  void StopTracing() { machine_->ports().SetObserver(nullptr); }

  CardTrace trace;

 private:
  std::filesystem::path dir_;
  int filesBefore_ = 0;
  size_t blocksBefore_ = 0;
  std::unique_ptr<machine::Machine> machine_;
};

inline bool SameCell(const veska::PatternCell& a, const veska::PatternCell& b) {
  return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
         a.effect == b.effect && a.param == b.param;
}

}  // namespace loader_test
