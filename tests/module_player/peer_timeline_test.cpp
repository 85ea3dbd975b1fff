// Our row timeline for one pass of each corpus module against libopenmpt's (sub-song 0): the
// same (order, row) pairs in the same order, each lasting the same number of ticks. Raw times
// differ by design (our tick is a whole number of quarter interrupts, the reference's a whole
// number of output frames), so rows are compared in ticks of each side's own length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/song_pass.h"
#include "machine/ticks.h"

namespace module_player_test {
namespace {

struct TimedRow {
  int order = 0;
  int row = 0;
  double ticks = 0;
  bool operator==(const TimedRow& o) const {
    return order == o.order && row == o.row && std::lround(ticks) == std::lround(o.ticks);
  }
};

// Consecutive entries of one (order, row) become one: a row that a pattern loop replays on
// itself cannot be told from a longer row by polling the reference.
void Append(std::vector<TimedRow>& rows, int order, int row, double ticks) {
  if (!rows.empty() && rows.back().order == order && rows.back().row == row) {
    rows.back().ticks += ticks;
  } else {
    rows.push_back({order, row, ticks});
  }
}

std::vector<TimedRow> OurTimeline(const std::filesystem::path& file) {
  const host::SongPass pass = host::MeasurePass(host::MachineOptions{}, file, 1800);
  std::vector<TimedRow> rows;
  for (std::size_t i = 0; i < pass.rows.size(); ++i) {
    const host::RowStart& r = pass.rows[i];
    const machine::Ticks end =
        i + 1 < pass.rows.size() ? pass.rows[i + 1].time : pass.rows.front().time + pass.length;
    // A tick lasts tickInterval / 4 interrupts of 1193 timer clocks.
    const double tick = r.tickInterval * 1193.0 / 4;
    Append(rows, r.order, r.row, static_cast<double>(end - r.time) / tick);
  }
  return rows;
}

// libopenmpt renders a whole number of frames per tick: rate * 2.5 / tempo, rounded down.
// Polling its position every few frames finds each row start to within that many frames,
// far less than half a tick.
std::vector<TimedRow> PeerTimeline(const std::filesystem::path& file) {
  constexpr int kRate = 8000;
  constexpr std::size_t kChunk = 16;
  std::ifstream in(file, std::ios::binary);
  openmpt::module peer(in);
  peer.select_subsong(0);
  peer.set_repeat_count(0);
  peer.ctl_set_text("play.at_end", "stop");
  std::vector<TimedRow> rows;
  int16_t buffer[kChunk];
  for (;;) {
    const std::size_t got = peer.read(kRate, kChunk, buffer);
    if (got == 0) break;
    const int tempo = std::max(1, peer.get_current_tempo());
    const double tick = std::floor(kRate * 2.5 / tempo);
    Append(rows, peer.get_current_order(), peer.get_current_row(), static_cast<double>(got) / tick);
  }
  // The last read runs on past the end of the song by a fraction of a tick.
  if (!rows.empty() && std::lround(rows.back().ticks) == 0) rows.pop_back();
  return rows;
}

std::string Describe(const std::vector<TimedRow>& rows, std::size_t at) {
  if (at >= rows.size()) return "(end)";
  std::ostringstream text;
  text << "order " << rows[at].order << " row " << rows[at].row << " ticks " << rows[at].ticks;
  return text.str();
}

// Where the two timelines part: the first entry that differs, or the shorter length.
std::size_t FirstDifference(const std::vector<TimedRow>& ours, const std::vector<TimedRow>& peer) {
  std::size_t i = 0;
  while (i < ours.size() && i < peer.size() && ours[i] == peer[i]) ++i;
  return i;
}

// Files whose timelines differ, each for a reason of the player's own rules or of the file;
// every other corpus module must match row for row and tick for tick. firstDifference pins
// where the difference shows, so that a change elsewhere is not hidden behind it.
struct Expected {
  const char* file;
  std::size_t firstDifference;
  const char* why;
};
const Expected kDifferences[] = {
    {"pachi-data_menu.s3m", 863,
     "damaged patterns: the packed data ends before 64 rows; we play the rows past its end as "
     "empty, libopenmpt reads on into the following bytes and finds commands there (order 16, "
     "pattern 12, row 63: speed 32, so 32 ticks instead of 8)"},
    {"bugsquish_adventures.mod", 3342,
     "order 36 (pattern 0) row 14 sets speed 0 (F00): the player halts there, which ends the "
     "pass; libopenmpt ignores F00 and plays on to the end of the song, 50 more rows"},
};

std::vector<std::string> CorpusModules() {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(VESKA_CORPUS_DIR) / "modules";
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PeerTimelineTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PeerTimelineTest, RowsAndTicksMatchLibopenmpt) {
  const std::string& name = GetParam();
  const std::filesystem::path file = std::filesystem::path(VESKA_CORPUS_DIR) / "modules" / name;
  const std::vector<TimedRow> ours = OurTimeline(file);
  const std::vector<TimedRow> peer = PeerTimeline(file);
  ASSERT_FALSE(ours.empty());
  const std::size_t at = FirstDifference(ours, peer);
  const bool same = at == ours.size() && at == peer.size();
  const Expected* known = nullptr;
  for (const Expected& e : kDifferences) {
    if (name == e.file) known = &e;
  }
  if (known == nullptr) {
    EXPECT_TRUE(same) << "differs at entry " << at << " of " << ours.size() << "/" << peer.size()
                      << ": ours " << Describe(ours, at) << ", libopenmpt " << Describe(peer, at);
  } else {
    EXPECT_FALSE(same) << "now matches: " << known->why;
    EXPECT_EQ(at, known->firstDifference)
        << "ours " << Describe(ours, at) << ", libopenmpt " << Describe(peer, at);
  }
}

// One test per corpus module, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Corpus, PeerTimelineTest, ::testing::ValuesIn(CorpusModules()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string id = param.param;
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PeerTimelineTest);

}  // namespace
}  // namespace module_player_test
