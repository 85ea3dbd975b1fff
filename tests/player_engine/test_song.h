// A small song built inside a test and played through a pattern store of the test's own.
//
// Meant for every player test (row start, the effect passes): include
// "player_engine/test_song.h", build a TestSong after PlayerInit, set cells, orders and
// instruments, then Install() it; PlayerStart plays it. The store also records the
// notifications the engine sends it.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "player/pattern_store.h"
#include "player/player_state.h"

namespace veska::testing {

enum class StoreCallKind : uint8_t { kAnnounce, kBeginRow, kEndRow, kGetPattern };

struct StoreCall {
  StoreCallKind kind;
  uint16_t pattern;
};

class TestSong {
 public:
  static constexpr int kMaxPatterns = 8;

  // Empty patterns of `channelCount` channels, all active; S3M by default.
  explicit TestSong(int channelCount = 4) {
    current_ = this;
    channels_ = channelCount;
    for (auto& pattern : patterns_) {
      for (auto& cell : pattern) cell = kEmptyCell;
    }
    calls_.reserve(1 << 16);
    orders_ = {0};
    speed_ = 6;
    tempo_ = 125;
    format_ = kFormatS3m;
  }
  ~TestSong() {
    if (current_ == this) current_ = nullptr;
  }
  TestSong(const TestSong&) = delete;
  TestSong& operator=(const TestSong&) = delete;

  PatternCell& Cell(int pattern, int row, int channel) {
    return patterns_[pattern][row * channels_ + channel];
  }
  // A cell of note, instrument, volume, effect, parameter (defaults: the empty cell's fields).
  void Put(int pattern, int row, int channel, uint8_t note, uint8_t instrument = 0,
           uint8_t volume = kNoVolume, uint8_t effect = kNoEffect, uint8_t param = 0) {
    Cell(pattern, row, channel) = PatternCell{note, instrument, volume, effect, param};
  }

  void SetOrders(std::initializer_list<uint8_t> orders) { orders_ = orders; }
  void SetSpeed(int16_t speed) { speed_ = speed; }
  void SetTempo(int16_t tempo) { tempo_ = tempo; }
  void SetFormat(int16_t format) { format_ = format; }
  // A pattern number whose GetPattern answers null.
  void SetMissingPattern(int pattern) { missing_ = pattern; }

  // A sample of `length` bytes at card address `address`.
  Instrument& SetInstrument(int number, uint32_t address, uint32_t length, uint32_t c4Speed = 8363,
                            uint8_t defaultVolume = 64) {
    Instrument& inst = instruments[number];
    std::memset(&inst, 0, sizeof inst);
    inst.sampleType = 1;
    inst.length = length;
    inst.c4Speed = c4Speed;
    inst.defaultVolume = defaultVolume;
    sampleAddress[number] = address;
    return inst;
  }
  static void SetLoop(Instrument& inst, uint32_t loopStart, uint32_t loopEnd) {
    inst.loopStart = loopStart;
    inst.loopEnd = loopEnd;
    inst.loopOn = 1;
  }

  // Puts the song into the player's state and the store into patternStore; marks it loaded.
  void Install() {
    std::memset(orderList, 0, sizeof orderList);
    int i = 0;
    for (uint8_t o : orders_) orderList[i++] = o;
    orderCount = static_cast<int16_t>(orders_.size());
    patternCount = kMaxPatterns;
    channelCount = static_cast<int16_t>(channels_);
    activeChannels = static_cast<int16_t>(channels_);
    initialSpeed = speed_;
    initialTempo = tempo_;
    moduleFormat = format_;
    for (int c = 0; c < kMaxChannels; ++c) defaultPan[c] = static_cast<uint8_t>(c % 16);
    patternStore.GetPattern = &GetPattern;
    patternStore.AnnounceNextPattern = &Announce;
    patternStore.BeginRow = &BeginRow;
    patternStore.EndRow = &EndRow;
    patternStore.FreeAllPatterns = &FreeAll;
    loaded = 1;
  }

  const std::vector<StoreCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The patterns of successive BeginRow calls that fetched cells, one entry per processed row.
  std::vector<uint16_t> RowsBegun() const {
    std::vector<uint16_t> out;
    for (const StoreCall& c : calls_) {
      if (c.kind == StoreCallKind::kBeginRow) out.push_back(c.pattern);
    }
    return out;
  }
  int freeAllCount = 0;

 private:
  static const PatternCell* GetPattern(uint16_t pattern) {
    current_->Record(StoreCallKind::kGetPattern, pattern);
    if (pattern >= kMaxPatterns || pattern == current_->missing_) return nullptr;
    return current_->patterns_[pattern];
  }
  static void Announce(uint16_t p) { current_->Record(StoreCallKind::kAnnounce, p); }
  static void BeginRow(uint16_t p) { current_->Record(StoreCallKind::kBeginRow, p); }
  static void EndRow(uint16_t p) { current_->Record(StoreCallKind::kEndRow, p); }
  static void FreeAll() { ++current_->freeAllCount; }
  void Record(StoreCallKind kind, uint16_t pattern) {
    if (calls_.size() < calls_.capacity()) calls_.push_back({kind, pattern});
  }

  static inline TestSong* current_ = nullptr;
  int channels_;
  PatternCell patterns_[kMaxPatterns][kRowsPerPattern * kMaxChannels];
  std::vector<uint8_t> orders_;
  std::vector<StoreCall> calls_;
  int16_t speed_;
  int16_t tempo_;
  int16_t format_;
  int missing_ = -1;
};

}  // namespace veska::testing
