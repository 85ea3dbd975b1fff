// Small S3M and MOD files built in memory for tests: header fields, orders, instruments with
// sample data, and patterns given as cells. Fields left alone give a minimal valid module.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace module_builder {

using Bytes = std::vector<uint8_t>;

// One pattern entry. Fields left empty are not written (S3M) or written as 0 (MOD).
struct Cell {
  int row = 0;
  int channel = 0;
  std::optional<uint8_t> note;     // S3M note byte; MOD: period (see ModNote)
  uint8_t instrument = 0;          // with note: S3M writes both together
  std::optional<uint8_t> volume;   // S3M volume column
  std::optional<uint8_t> command;  // S3M command byte (1 = A) or MOD effect nibble
  uint8_t info = 0;                // S3M info / MOD parameter
  uint16_t period = 0;             // MOD only
};

inline void PutLe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void PadToParagraph(Bytes& b) {
  while (b.size() % 16 != 0) b.push_back(0);
}

// ---------------------------------------------------------------------------------------
// S3M

struct S3mInstrument {
  uint8_t type = 1;                // 1 = sample
  Bytes data;                      // unsigned 8-bit
  std::optional<uint32_t> length;  // default: data.size()
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint8_t flags = 0;  // bit 0 = looped
  uint8_t volume = 64;
  uint32_t c4Speed = 8363;
  std::string name;
  uint8_t reserved36 = 0;  // the header byte the loader reuses as loopOn
};

struct S3mModule {
  std::string title = "test";
  std::vector<uint8_t> orders{0, 255};
  std::optional<uint16_t> ordNum;  // default: orders.size()
  uint8_t initialSpeed = 6;
  uint8_t initialTempo = 125;
  std::array<uint8_t, 32> channelSettings = [] {
    std::array<uint8_t, 32> s{};
    s.fill(255);
    const uint8_t leftRight[4] = {0, 8, 1, 9};
    std::copy(leftRight, leftRight + 4, s.begin());
    return s;
  }();
  std::optional<std::array<uint8_t, 32>> panTable;  // written with byte 53 = 252
  std::vector<S3mInstrument> instruments;
  std::vector<std::vector<Cell>> patterns{{}};
  // Raw packed data (after the length word) instead of packing patterns[p].
  std::vector<std::optional<Bytes>> rawPatterns;
  std::optional<uint16_t> rawLengthWord;         // overrides the length word of every raw pattern
  std::optional<uint16_t> patNum;                // default: patterns.size()
  std::vector<uint16_t> patternPointerOverride;  // when non-empty, written as given
};

inline Bytes PackS3mPattern(const std::vector<Cell>& cells) {
  Bytes packed;
  for (int row = 0; row < 64; ++row) {
    for (const Cell& c : cells) {
      if (c.row != row) continue;
      uint8_t mask = static_cast<uint8_t>(c.channel & 31);
      if (c.note || c.instrument) mask |= 0x20;
      if (c.volume) mask |= 0x40;
      if (c.command) mask |= 0x80;
      packed.push_back(mask);
      if (mask & 0x20) {
        packed.push_back(c.note.value_or(255));
        packed.push_back(c.instrument);
      }
      if (mask & 0x40) packed.push_back(*c.volume);
      if (mask & 0x80) {
        packed.push_back(*c.command);
        packed.push_back(c.info);
      }
    }
    packed.push_back(0);
  }
  return packed;
}

inline Bytes Build(const S3mModule& m) {
  const uint16_t ordNum = m.ordNum.value_or(static_cast<uint16_t>(m.orders.size()));
  const uint16_t insNum = static_cast<uint16_t>(m.instruments.size());
  const uint16_t patNum = m.patNum.value_or(static_cast<uint16_t>(m.patterns.size()));
  Bytes f(96, 0);
  std::memcpy(f.data(), m.title.data(), std::min<size_t>(m.title.size(), 27));
  f[28] = 0x1A;
  f[29] = 16;
  PutLe16(f, 32, ordNum);
  PutLe16(f, 34, insNum);
  PutLe16(f, 36, patNum);
  PutLe16(f, 40, 0x1320);
  PutLe16(f, 42, 2);
  std::memcpy(f.data() + 44, "SCRM", 4);
  f[48] = 64;
  f[49] = m.initialSpeed;
  f[50] = m.initialTempo;
  f[51] = 0xB0;
  f[53] = m.panTable ? 252 : 0;
  std::copy(m.channelSettings.begin(), m.channelSettings.end(), f.begin() + 64);
  for (size_t i = 0; i < ordNum; ++i) f.push_back(i < m.orders.size() ? m.orders[i] : 255);
  const size_t insTable = f.size();
  f.resize(f.size() + 2 * insNum);
  const size_t patTable = f.size();
  f.resize(f.size() + 2 * patNum);
  if (m.panTable) f.insert(f.end(), m.panTable->begin(), m.panTable->end());
  PadToParagraph(f);
  // The loader reads the first 500 bytes in one piece: small modules are padded to them.
  if (f.size() < 512) f.resize(512, 0);

  std::vector<size_t> headerAt;
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    headerAt.push_back(f.size());
    PutLe16(f, insTable + 2 * i, static_cast<uint16_t>(f.size() / 16));
    f.resize(f.size() + 80);
  }
  for (size_t p = 0; p < m.patterns.size() && p < patNum; ++p) {
    PutLe16(f, patTable + 2 * p, static_cast<uint16_t>(f.size() / 16));
    const bool raw = p < m.rawPatterns.size() && m.rawPatterns[p];
    const Bytes packed = raw ? *m.rawPatterns[p] : PackS3mPattern(m.patterns[p]);
    const uint16_t lengthWord =
        raw && m.rawLengthWord ? *m.rawLengthWord : static_cast<uint16_t>(packed.size());
    f.push_back(0);
    f.push_back(0);
    PutLe16(f, f.size() - 2, lengthWord);
    f.insert(f.end(), packed.begin(), packed.end());
    PadToParagraph(f);
  }
  for (size_t i = 0; i < m.patternPointerOverride.size() && i < patNum; ++i) {
    PutLe16(f, patTable + 2 * i, m.patternPointerOverride[i]);
  }
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const S3mInstrument& ins = m.instruments[i];
    const size_t h = headerAt[i];
    const uint32_t dataParagraph = static_cast<uint32_t>(f.size() / 16);
    f[h] = ins.type;
    f[h + 13] = static_cast<uint8_t>(dataParagraph >> 16);
    PutLe16(f, h + 14, static_cast<uint16_t>(dataParagraph));
    PutLe32(f, h + 16, ins.length.value_or(static_cast<uint32_t>(ins.data.size())));
    PutLe32(f, h + 20, ins.loopStart);
    PutLe32(f, h + 24, ins.loopEnd);
    f[h + 28] = ins.volume;
    f[h + 31] = ins.flags;
    PutLe32(f, h + 32, ins.c4Speed);
    f[h + 36] = ins.reserved36;
    std::memcpy(f.data() + h + 48, ins.name.data(), std::min<size_t>(ins.name.size(), 28));
    std::memcpy(f.data() + h + 76, "SCRS", 4);
    f.insert(f.end(), ins.data.begin(), ins.data.end());
    PadToParagraph(f);
  }
  return f;
}

// ---------------------------------------------------------------------------------------
// MOD

struct ModSample {
  Bytes data;                           // signed 8-bit, even length
  std::optional<uint16_t> lengthWords;  // default: data.size() / 2
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loopStartWords = 0;
  uint16_t loopLengthWords = 1;
  std::string name;
};

struct ModModule {
  std::string title = "test";
  // "M.K.", "8CHN", "16CH", ...; empty: the old 15-sample format without a signature.
  std::string signature = "M.K.";
  int channels = 4;                // cells per row written in the pattern data
  std::vector<ModSample> samples;  // at most 31 (15 in the old format)
  uint8_t songLength = 1;
  std::array<uint8_t, 128> orders{};
  std::vector<std::vector<Cell>> patterns{{}};  // Cell.period, .instrument, .command, .info
  Bytes trailing;                               // appended after the sample data
};

inline Bytes Build(const ModModule& m) {
  const bool old = m.signature.empty();
  const int sampleSlots = old ? 15 : 31;
  Bytes f(old ? 600 : 1084, 0);
  std::memcpy(f.data(), m.title.data(), std::min<size_t>(m.title.size(), 20));
  for (int i = 0; i < sampleSlots && i < static_cast<int>(m.samples.size()); ++i) {
    const ModSample& s = m.samples[i];
    const size_t h = 20 + 30 * static_cast<size_t>(i);
    std::memcpy(f.data() + h, s.name.data(), std::min<size_t>(s.name.size(), 22));
    PutBe16(f, h + 22, s.lengthWords.value_or(static_cast<uint16_t>(s.data.size() / 2)));
    f[h + 24] = s.finetune;
    f[h + 25] = s.volume;
    PutBe16(f, h + 26, s.loopStartWords);
    PutBe16(f, h + 28, s.loopLengthWords);
  }
  const size_t songAt = old ? 470 : 950;
  f[songAt] = m.songLength;
  f[songAt + 1] = 127;
  std::copy(m.orders.begin(), m.orders.end(), f.begin() + songAt + 2);
  if (!old)
    std::memcpy(f.data() + 1080, m.signature.data(), std::min<size_t>(4, m.signature.size()));

  int highest = 0;
  for (uint8_t o : m.orders) highest = std::max<int>(highest, o);
  const int stored = std::max<int>(highest + 1, static_cast<int>(m.patterns.size()));
  for (int p = 0; p < stored; ++p) {
    const size_t at = f.size();
    f.resize(at + 64 * 4 * static_cast<size_t>(m.channels), 0);
    if (p >= static_cast<int>(m.patterns.size())) continue;
    for (const Cell& c : m.patterns[p]) {
      const size_t n = at + (static_cast<size_t>(c.row) * m.channels + c.channel) * 4;
      f[n] = static_cast<uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F));
      f[n + 1] = static_cast<uint8_t>(c.period);
      f[n + 2] = static_cast<uint8_t>((c.instrument & 0x0F) << 4 | (c.command.value_or(0) & 0x0F));
      f[n + 3] = c.info;
    }
  }
  for (const ModSample& s : m.samples) f.insert(f.end(), s.data.begin(), s.data.end());
  f.insert(f.end(), m.trailing.begin(), m.trailing.end());
  return f;
}

}  // namespace module_builder
