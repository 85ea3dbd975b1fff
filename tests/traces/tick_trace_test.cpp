// Tick traces of small modules, one behaviour each: what the effects must do tick by tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player_state.h"
#include "support/module_builder.h"
#include "trace_run.h"

namespace {

using module_builder::Cell;
using trace_run::TempDir;

// S3M commands by letter.
constexpr uint8_t kD = 4, kG = 7, kJ = 10, kK = 11, kC = 3, kS = 19;
constexpr uint8_t kC4 = 0x40;

int64_t CardVolume(int volume) {
  return veska::gusVolumeTable[volume] * veska::volumeScale + 20000;
}

// The period of a note for a C-4 speed of 8363.
int64_t Period(uint8_t note) {
  return (veska::s3mPeriodTable[note & 0x0F] * 16) >> (note >> 4);
}

std::vector<int64_t> Repeat(int64_t value) {
  return std::vector<int64_t>(6, value);
}

std::vector<int64_t> CardVolumes(const std::vector<int64_t>& volumes) {
  std::vector<int64_t> out;
  for (const int64_t v : volumes) out.push_back(CardVolume(static_cast<int>(v)));
  return out;
}

// One instrument, channel 0, speed 6; the song ends with a pattern break after the cells.
module_builder::Bytes Song(std::vector<Cell> cells) {
  module_builder::S3mModule m;
  module_builder::S3mInstrument ins;
  ins.data.assign(2000, 0x90);
  m.instruments.push_back(ins);
  int last = 0;
  for (const Cell& c : cells) last = std::max(last, c.row);
  Cell end;
  end.row = last + 2;
  end.command = kC;
  cells.push_back(end);
  m.patterns = {cells};
  return module_builder::Build(m);
}

Cell Note(int row, uint8_t note, std::optional<uint8_t> volume = {},
          std::optional<uint8_t> command = {}, uint8_t info = 0) {
  Cell c;
  c.row = row;
  c.note = note;
  c.instrument = 1;
  c.volume = volume;
  c.command = command;
  c.info = info;
  return c;
}

Cell Command(int row, uint8_t command, uint8_t info, std::optional<uint8_t> note = {}) {
  Cell c;
  c.row = row;
  c.note = note;
  c.command = command;
  c.info = info;
  return c;
}

struct Expect {
  int row;
  std::string column;
  std::vector<int64_t> ticks;  // ticks 0..5 of the row
};

struct TickCase {
  const char* name;
  std::vector<Cell> cells;
  std::vector<Expect> expect;
};

std::vector<TickCase> Cases() {
  const std::vector<int64_t> upBy2 = {10, 12, 14, 16, 18, 20};
  const std::vector<int64_t> downBy3 = {10, 7, 4, 1, 0, 0};
  const std::vector<int64_t> combinedUp = {12, 14, 16, 18, 20, 22};
  return {
      // A volume slide acts from the row's second tick: five steps at speed 6.
      {"VolumeSlideUp",
       {Note(0, kC4, 10, kD, 0x20)},
       {{0, "ch0.volume", upBy2},
        {0, "ch0.gusVolume", CardVolumes(upBy2)},
        {1, "ch0.volume", Repeat(20)}}},
      {"VolumeSlideDownStopsAtZero",
       {Note(0, kC4, 10, kD, 0x03)},
       {{0, "ch0.volume", downBy3}, {0, "ch0.gusVolume", CardVolumes(downBy3)}}},
      // A fine slide acts once, on the first tick; D00 repeats it from memory.
      {"FineVolumeSlideDown",
       {Note(0, kC4, 10, kD, 0xF3), Command(1, kD, 0x00)},
       {{0, "ch0.volume", Repeat(7)}, {1, "ch0.volume", Repeat(4)}}},
      // Combined with vibrato the slide acts on every tick: six steps.
      {"VibratoAndVolumeSlide",
       {Note(0, kC4, 10, kK, 0x20)},
       {{0, "ch0.volume", combinedUp}, {0, "ch0.period", Repeat(Period(kC4))}}},
      // G10 slides 64 period units a tick towards D-4 and stops on it; G00 there is no effect.
      {"TonePortamentoReachesTarget",
       {Note(0, kC4), Command(1, kG, 0x10, 0x42), Command(2, kG, 0x00)},
       {{1, "ch0.period", {1712, 1648, 1584, Period(0x42), Period(0x42), Period(0x42)}},
        {1, "ch0.note", Repeat(0x42)},
        {1, "ch0.effect", Repeat(3)},
        {2, "ch0.period", Repeat(Period(0x42))},
        {2, "ch0.effect", Repeat(255)}}},
      // J47 on C-4 cycles C-4, E-4, G-4; the next row gives the base note back.
      {"ArpeggioCycle",
       {Note(0, kC4, {}, kJ, 0x47)},
       {{0, "ch0.note", {0x40, 0x44, 0x47, 0x40, 0x44, 0x47}},
        {0,
         "ch0.period",
         {Period(0x40), Period(0x44), Period(0x47), Period(0x40), Period(0x44), Period(0x47)}},
        {1, "ch0.note", Repeat(0x40)},
        {1, "ch0.period", Repeat(Period(0x40))},
        {1, "ch0.effect", Repeat(255)}}},
      {"ArpeggioCarriesIntoTheNextOctave",
       {Note(0, kC4, {}, kJ, 0x0C)},
       {{0, "ch0.note", {0x40, 0x40, 0x50, 0x40, 0x40, 0x50}},
        {0, "ch0.period", {1712, 1712, 856, 1712, 1712, 856}}}},
      // SC3 counts its parameter down and cuts on tick 3.
      {"NoteCut",
       {Note(0, kC4, {}, kS, 0xC3)},
       {{0, "ch0.param", {0xC2, 0xC1, 0xC0, 0xC0, 0xC0, 0xC0}},
        {0, "ch0.effect", {14, 14, 14, 255, 255, 255}},
        {0, "ch0.gusVolume", {CardVolume(64), CardVolume(64), CardVolume(64), 0, 0, 0}}}},
  };
}

void PrintTo(const TickCase& c, std::ostream* os) {
  *os << c.name;
}

class TickTraceEffects : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickTraceEffects, ShowsWhatTheEffectDoesOnEachTick) {
  const TickCase& c = GetParam();
  TempDir dir;
  trace_run::WriteFile(dir / "song.s3m", Song(c.cells));
  ASSERT_EQ(
      trace_run::RunVeska({"render", (dir / "song.s3m").string(), "-o", (dir / "out.wav").string(),
                           "--trace-ticks", (dir / "ticks.tsv").string()},
                          dir / "log.txt"),
      0)
      << trace_run::ReadText(dir / "log.txt");
  const trace_run::TickTable table = trace_run::ReadTickTrace(dir / "ticks.tsv");
  for (const Expect& e : c.expect) {
    const std::vector<int64_t>& column = table[e.column];
    for (std::size_t t = 0; t < e.ticks.size(); ++t) {
      const auto at = table.Find(0, e.row, static_cast<int64_t>(t));
      ASSERT_TRUE(at) << "row " << e.row << " tick " << t << " is missing";
      ASSERT_LT(*at, column.size());
      EXPECT_EQ(column[*at], e.ticks[t]) << e.column << " at row " << e.row << " tick " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, TickTraceEffects, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A note delay leaves nothing in the tick trace but its start in the port trace: the note's
// frequency reaches voice 0 in the interrupt of the tick the delay names, and not before.
TEST(TickTraceNoteDelay, StartsTheNoteOnTheNamedTickOrNotAtAll) {
  struct Case {
    uint8_t info;
    std::optional<int> startTick;
  };
  for (const Case& c : {Case{0xD2, 2}, Case{0xD6, std::nullopt}}) {
    SCOPED_TRACE(int{c.info});
    TempDir dir;
    trace_run::WriteFile(dir / "song.s3m", Song({Note(0, kC4, {}, kS, c.info)}));
    ASSERT_EQ(trace_run::RunVeska(
                  {"render", (dir / "song.s3m").string(), "-o", (dir / "out.wav").string(),
                   "--trace-ticks", (dir / "ticks.tsv").string(), "--trace-ports",
                   (dir / "ports.tsv").string()},
                  dir / "log.txt"),
              0);
    const trace_run::TickTable ticks = trace_run::ReadTickTrace(dir / "ticks.tsv");
    const auto nextRow = ticks.Find(0, 1, 0);
    ASSERT_TRUE(nextRow);
    const int64_t rowEnd = ticks["time"][*nextRow];
    // Period 1712 with 14 active voices.
    const std::string frequencyWrite = "voice 0 reg 0x01 = 0x00C2";
    std::optional<int64_t> startTime;
    for (const auto& l : trace_run::ReadPortTrace(dir / "ports.tsv", "irq")) {
      if (l.card == frequencyWrite && static_cast<int64_t>(l.time) < rowEnd) {
        startTime = static_cast<int64_t>(l.time);
        break;
      }
    }
    if (c.startTick) {
      const auto tick = ticks.Find(0, 0, *c.startTick);
      ASSERT_TRUE(tick);
      EXPECT_EQ(startTime, ticks["time"][*tick]);
    } else {
      EXPECT_FALSE(startTime);
    }
  }
}

}  // namespace
