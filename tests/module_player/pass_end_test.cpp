// Where one pass of a song ends, on small modules: the wrap to the first order, a jump or break
// back to a row already played, a halt; and what does not end it: rows replayed by a pattern
// loop, a return to a row not yet played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/song_pass.h"
#include "support/module_builder.h"

namespace module_player_test {
namespace {

using module_builder::Cell;
using module_builder::S3mModule;

constexpr uint8_t kSetSpeed = 1;  // A
constexpr uint8_t kJump = 2;      // B
constexpr uint8_t kBreak = 3;     // C
constexpr uint8_t kSpecial = 19;  // S

Cell Command(int row, int channel, uint8_t command, uint8_t info) {
  Cell c;
  c.row = row;
  c.channel = channel;
  c.command = command;
  c.info = info;
  return c;
}

class PassEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("veska_pass_end_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  host::SongPass Measure(const S3mModule& song) {
    const module_builder::Bytes bytes = module_builder::Build(song);
    const std::filesystem::path file = dir_ / "song.s3m";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return host::MeasurePass(host::MachineOptions{}, file, 600);
  }

  std::filesystem::path dir_;
};

// Order position * 100 + row of each row in the pass.
std::vector<int> Positions(const host::SongPass& pass) {
  std::vector<int> out;
  for (const host::RowStart& r : pass.rows) out.push_back(r.order * 100 + r.row);
  return out;
}

std::vector<int> Span(int order, int first, int last) {
  std::vector<int> out;
  for (int r = first; r <= last; ++r) out.push_back(order * 100 + r);
  return out;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(PassEndTest, WhereAPassEnds) {
  struct Case {
    const char* what;
    std::vector<Cell> pattern0, pattern1;
    std::vector<int> rows;
    bool halted;
    std::vector<uint8_t> orders = {0, 1, 255};
  };
  const Case cases[] = {
      {"the song wraps to the first order", {}, {}, Join({Span(0, 0, 63), Span(1, 0, 63)}), false},
      {"a break on the last order wraps to a row not yet played",
       {Command(0, 0, kBreak, 0x10)},
       {Command(20, 0, kBreak, 0x05)},
       Join({Span(0, 0, 0), Span(1, 10, 20)}),
       false},
      {"a jump back to a row already played",
       {},
       {Command(3, 1, kJump, 0)},
       Join({Span(0, 0, 63), Span(1, 0, 3)}),
       false},
      {"a jump back to rows not yet played goes on until it meets one",
       {Command(0, 0, kBreak, 0x32)},
       {Command(40, 0, kBreak, 0x05), Command(40, 1, kJump, 0)},
       Join({Span(0, 0, 0), Span(1, 32, 40), Span(0, 5, 63), Span(1, 0, 31)}),
       false},
      {"rows replayed by a pattern loop belong to the pass",
       {Command(8, 2, kSpecial, 0xB0), Command(15, 3, kSpecial, 0xB2)},
       {},
       Join({Span(0, 0, 15), Span(0, 8, 15), Span(0, 8, 63), Span(1, 0, 63)}),
       false},
      {"a loop on its own row",
       {},
       {Command(0, 0, kSpecial, 0xB1)},
       Join({Span(0, 0, 63), Span(1, 0, 0), Span(1, 0, 63)}),
       false},
      {"two channels ending one loop",
       {Command(8, 2, kSpecial, 0xB0), Command(15, 0, kSpecial, 0xB1),
        Command(15, 3, kSpecial, 0xB1)},
       {},
       Join({Span(0, 0, 15), Span(0, 8, 63), Span(1, 0, 63)}),
       false},
      {"in a song of one order, a break that wraps to a row not yet played goes on",
       {Command(0, 0, kBreak, 0x20)},
       {},
       Join({Span(0, 0, 0), Span(0, 20, 63)}),
       false,
       {0, 255}},
      {"speed 0 halts the song on its row",
       {},
       {Command(10, 1, kSetSpeed, 0)},
       Join({Span(0, 0, 63), Span(1, 0, 10)}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3mModule song;
    song.orders = c.orders;
    song.patterns = {c.pattern0, c.pattern1};
    // The player processes the channels up to the highest one that has a note.
    module_builder::S3mInstrument sample;
    sample.data.assign(64, 0x80);
    song.instruments = {sample};
    Cell note;
    note.channel = 3;
    note.note = 0x40;
    note.instrument = 1;
    song.patterns[0].push_back(note);
    const host::SongPass pass = Measure(song);
    EXPECT_EQ(Positions(pass), c.rows);
    EXPECT_EQ(pass.halted, c.halted);
    // Speed 6 at tempo 125: 6 ticks of 20 interrupts a row; a halted song ends as its last
    // row starts.
    const std::size_t timed = c.rows.size() - (c.halted ? 1 : 0);
    EXPECT_EQ(pass.length, static_cast<machine::Ticks>(timed * 6 * 20 * 1193));
  }
}

}  // namespace
}  // namespace module_player_test
