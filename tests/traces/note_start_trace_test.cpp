// The port trace of the bundled song's first row: each note start as the driver programs it,
// with the note's frequency and the sample's place in card memory worked out from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_accesses.h"
#include "player/player_state.h"
#include "trace_run.h"

namespace {

using expected_accesses::Accesses;
using trace_run::PortLine;
using trace_run::TempDir;
namespace fs = std::filesystem;

// What the player makes of an S3M file, read here straight from the bytes.
struct SongFacts {
  struct Sample {
    uint32_t length = 0, loopStart = 0, loopEnd = 0, c4Speed = 0;
    uint8_t volume = 0;
    bool looped = false;
    uint32_t cardAddress = 0;
  };
  std::vector<Sample> samples;  // by instrument number, 0 unused
  struct Cell {
    uint8_t note = 255, instrument = 0, volume = 255, command = 255, info = 0;
  };
  std::vector<Cell> firstRow;  // row 0 of the first order's pattern, by channel
  int activeChannels = 0;
};

SongFacts ReadS3m(const std::string& bytes) {
  auto u8 = [&](std::size_t at) { return static_cast<uint8_t>(bytes.at(at)); };
  auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); };
  auto u32 = [&](std::size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  SongFacts s;
  const unsigned ordNum = u16(32), insNum = u16(34), patNum = u16(36);
  unsigned orderCount = ordNum;
  for (unsigned i = 1; i < ordNum; ++i) {
    if (u8(96 + i) == 255) {
      orderCount = i;
      break;
    }
  }
  int channelCount = 1;
  for (int ch = 0; ch < 32; ++ch) {
    if (u8(64 + ch) < 16) channelCount = ch + 1;
  }
  const std::size_t insTable = 96 + ordNum, patTable = insTable + 2 * insNum;

  // Samples go to card memory one after another from address 16, each followed by two bytes
  // (looped) or one (played once); an empty sample takes two.
  uint32_t next = 16;
  s.samples.resize(insNum + 1);
  for (unsigned i = 1; i <= insNum; ++i) {
    const std::size_t h = std::size_t{u16(insTable + 2 * (i - 1))} * 16;
    SongFacts::Sample& smp = s.samples[i];
    if (u8(h) != 1) continue;
    smp.length = u32(h + 16);
    smp.loopStart = u32(h + 20);
    smp.loopEnd = u32(h + 24);
    smp.volume = u8(h + 28);
    smp.c4Speed = u32(h + 32);
    smp.looped = (u8(h + 31) & 1) ? smp.loopStart != smp.loopEnd : u8(h + 36) != 0;
    smp.cardAddress = next;
    if (static_cast<int32_t>(smp.length) <= 0) {
      next += 2;
    } else {
      next += smp.length + (smp.looped ? 2 : 1);
    }
  }

  // Patterns: the highest channel with a note or instrument sets the active channels.
  auto unpack = [&](unsigned pattern, bool keepFirstRow) {
    const std::size_t at = std::size_t{u16(patTable + 2 * pattern)} * 16;
    if (at == 0) return;
    const std::size_t end = at + 2 + u16(at);
    std::size_t p = at + 2;
    int row = 0;
    while (p < end && row < 64) {
      const uint8_t mask = u8(p++);
      if (mask == 0) {
        ++row;
        continue;
      }
      const int ch = mask & 31;
      SongFacts::Cell c;
      if (mask & 0x20) {
        c.note = u8(p);
        c.instrument = u8(p + 1);
        p += 2;
        if (ch < channelCount) s.activeChannels = std::max(s.activeChannels, ch + 1);
      }
      if (mask & 0x40) c.volume = u8(p++);
      if (mask & 0x80) {
        c.command = u8(p);
        c.info = u8(p + 1);
        p += 2;
      }
      if (keepFirstRow && row == 0 && ch < channelCount) s.firstRow[ch] = c;
    }
  };
  s.firstRow.resize(channelCount);
  for (unsigned o = 0; o < orderCount; ++o) {
    const uint8_t pattern = u8(96 + o);
    if (pattern < 128 && pattern < patNum) unpack(pattern, o == 0);
  }
  return s;
}

uint16_t RateFactor(int activeVoices) {
  return static_cast<uint16_t>(16 * (617400 / (100 * std::max(activeVoices, 14))));
}

uint32_t S3mPeriod(uint8_t note, uint32_t c4Speed) {
  const uint32_t shifted = (uint32_t{veska::s3mPeriodTable[note & 0x0F]} * 16) >> (note >> 4);
  const uint32_t period = c4Speed == 8363 ? shifted : shifted * 8363 / c4Speed;
  return std::clamp<uint32_t>(period, 5, 32000);
}

unsigned CardVolume(unsigned volume) {
  return veska::gusVolumeTable[volume] * veska::volumeScale + 20000;
}

TEST(NoteStartTrace, BundledSongFirstRowProgramsEachNoteInTheDriversOrder) {
  TempDir dir;
  const fs::path song = fs::path(VESKA_SOURCE_DIR) / "assets" / "veska.wav";
  ASSERT_EQ(trace_run::RunVeska({"render", song.string(), "-o", (dir / "out.wav").string(),
                                 "--seconds", "0.1", "--trace-ports", (dir / "ports.tsv").string(),
                                 "--trace-ticks", (dir / "ticks.tsv").string()},
                                dir / "log.txt"),
            0)
      << trace_run::ReadText(dir / "log.txt");
  const SongFacts facts = ReadS3m(trace_run::ReadText(song));
  const trace_run::TickTable ticks = trace_run::ReadTickTrace(dir / "ticks.tsv");
  const auto first = ticks.Find(0, 0, 0);
  ASSERT_TRUE(first);
  const int64_t firstTickTime = ticks["time"][*first];

  // The accesses of the first tick's interrupt.
  std::vector<PortLine> firstTick;
  for (const PortLine& l : trace_run::ReadPortTrace(dir / "ports.tsv", "irq")) {
    if (l.context == "irq" && static_cast<int64_t>(l.time) == firstTickTime) firstTick.push_back(l);
  }

  const uint16_t rateFactor = RateFactor(facts.activeChannels);
  int notes = 0;
  for (unsigned ch = 0; ch < facts.firstRow.size(); ++ch) {
    const SongFacts::Cell& c = facts.firstRow[ch];
    if (c.note >= 254 || c.instrument == 0) continue;
    // A plain start: no tone portamento (G, L) and no sample offset, note cut or delay (O, S).
    ASSERT_TRUE(c.command != 7 && c.command != 12 && c.command != 15 && c.command != 19);
    SCOPED_TRACE("channel " + std::to_string(ch));
    ++notes;
    const SongFacts::Sample& smp = facts.samples.at(c.instrument);
    const uint32_t period = S3mPeriod(c.note, smp.c4Speed);
    const unsigned frequency = (586580935u / (period * (rateFactor / 4u))) & 0xFFFF;
    const unsigned volume = c.volume < 64 ? c.volume : smp.volume;
    const unsigned rampTo = CardVolume(volume) >> 8;
    const uint32_t base = smp.cardAddress;
    const uint32_t start = base + (smp.length > 0 ? 2 : 0);

    Accesses a(0x240);
    a.SelectVoice(ch);
    a.Reg8(0x0D, 2, ch);   // stop the ramp
    a.Reg16(0x09, 0, ch);  // silence
    a.Reg8(0x00, 2, ch);   // stop the voice
    a.Reg16(0x09, 0x4E00, ch);
    a.Reg16(0x01, frequency, ch);
    a.Address(ch, 0x0A, start);
    a.Address(ch, 0x02, smp.looped ? base + smp.loopStart : start);
    a.Address(ch, 0x04, smp.looped ? base + smp.loopEnd : base + smp.length);
    a.Reg8(0x00, smp.looped ? 8 : 0, ch);
    // Then the ramp from the quiet start up (or down) to the note's volume.
    a.SelectVoice(ch);
    a.Reg8(0x0D, 2, ch);
    a.Reg16(0x09, 0x4E00, ch);
    a.Reg8(0x06, 31, ch);
    a.Reg8(0x08, std::max(rampTo, 0x4Eu), ch);
    a.Reg8(0x07, std::min(rampTo, 0x4Eu), ch);
    a.Reg8(0x0D, rampTo > 0x4E ? 0 : 0x40, ch);
    EXPECT_TRUE(expected_accesses::FindRun(firstTick, a.list()));
  }
  EXPECT_GT(notes, 0) << "the first row starts no note";
}

}  // namespace
