// Damaged and unusual files: every one loads or fails cleanly, never reading or writing
// outside the loader's buffers and tables (the sanitizer builds catch any that do).
#include "loader/load_s3m.h"
#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using module_builder::Build;
using module_builder::Bytes;
using module_builder::Cell;
using module_builder::ModModule;
using module_builder::ModSample;
using module_builder::PutLe16;
using module_builder::PutLe32;
using module_builder::S3mInstrument;
using module_builder::S3mModule;

// A file that cannot be opened yields an empty vector, not an error, so the caller has to assert
// that the result is not empty. Otherwise a missing fixture would be tested as a zero-length
// module.
Bytes ReadFixture(const char* name) {
  std::ifstream in(std::string(VESKA_FIXTURES_DIR) + "/loader/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The header takes 96 bytes and the orders 400, so the three instrument pointers fill 496..501,
// the two pattern pointers 502..505 and the pan table 506..537. A loader that trusted only its
// first 500 bytes would lose the third instrument, every pattern and all the pans, and each of
// these has its own check below.
TEST_F(LoaderTest, S3mTablesBeyondTheFirst500BytesComeFromTheFile) {
  S3mModule m;
  m.ordNum = 400;  // orders 0 1 255, then 397 filler bytes
  m.orders = {0, 1, 255};
  S3mInstrument a, b, c;
  a.data.assign(10, 0x80);
  b.data.assign(20, 0x80);
  c.data.assign(30, 0x80);
  m.instruments = {a, b, c};  // the pointer table straddles byte 500
  m.patterns = {{}, {{.row = 4, .channel = 3, .note = 0x32, .instrument = 3}}};
  std::array<uint8_t, 32> pans{};
  // In an S3M pan entry bit 0x20 says that the value is present and the low nibble is the
  // position, so 0x26 has to arrive as 6.
  pans.fill(0x20 | 6);
  m.panTable = pans;
  const Bytes file = Build(m);
  ASSERT_GT(96u + 400 + 6 + 4 + 32, 500u);
  ASSERT_EQ(Load(file), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  // The 255 marker ends the count: OrdNum says 400, but only orders 0 and 1 come before it.
  EXPECT_EQ(veska::orderCount, 2);
  EXPECT_EQ(veska::instruments[3].length, 30u);
  EXPECT_EQ(CellAt(1, 4, 3).note, 0x32);
  EXPECT_EQ(veska::defaultPan[0], 6);
  EXPECT_EQ(veska::defaultPan[31], 6);
  ExpectCleanEnd();
}

TEST_F(LoaderTest, S3mPlayedPatternWithoutParapointerIsEmpty) {
  S3mModule m;
  m.orders = {0, 2, 255};
  m.patterns = {{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}};  // PatNum 1
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  // The count follows the highest played order, 2 + 1 = 3, and not the PatNum of 1 in the header.
  EXPECT_EQ(veska::patternCount, 3);
  for (int r = 0; r < 64; ++r) {
    for (int ch = 0; ch < veska::channelCount; ++ch) {
      EXPECT_TRUE(SameCell(CellAt(2, r, ch), veska::kEmptyCell)) << r << " " << ch;
    }
  }
  EXPECT_EQ(CellAt(0, 0, 0).note, 0x40);
}

// A zero pointer is a different case from a missing one: the block is allocated and filled with
// plain zero bytes, not with kEmptyCell. The check therefore runs over raw memory, 64 rows of
// 5-byte cells, or 320 bytes per channel.
TEST_F(LoaderTest, S3mParapointerZeroGivesAZeroPattern) {
  S3mModule m;
  m.orders = {0, 1, 255};
  m.patterns = {{}, {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}};
  m.patternPointerOverride = {0, 0};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(veska::patternStore.GetPattern(1));
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(
      std::all_of(bytes, bytes + veska::channelCount * 320, [](uint8_t b) { return b == 0; }));
}

// Each case holds one complete entry for channel 0, then one for channel 1 that stops early. In
// the leading byte the low bits are the channel, 0x20 announces note and instrument, 0x40 a volume
// and 0x80 a command with its info byte. A cut entry is dropped whole: in the third case note 0x41
// and instrument 2 are present, yet the cell stays empty.
TEST_F(LoaderTest, S3mEntryRunningPastThePackedDataEndsThePattern) {
  const Bytes cases[] = {
      {0x20 | 0, 0x40, 1, 0x80 | 1, 19},       // command without its info byte
      {0x20 | 0, 0x40, 1, 0x40 | 1},           // volume byte missing
      {0x20 | 0, 0x40, 1, 0xE0 | 1, 0x41, 2},  // note and instrument, no volume or command
  };
  for (const Bytes& packed : cases) {
    // Frees the patterns of the previous case and puts loadError back to 0xFFFF, so a later 0 can
    // only come from this load.
    ResetPlayerState();
    S3mModule m;
    m.rawPatterns = {packed};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);
    EXPECT_TRUE(SameCell(CellAt(0, 0, 0), {0x40, 1, 255, 255, 0}));
    EXPECT_TRUE(SameCell(CellAt(0, 0, 1), veska::kEmptyCell));
    EXPECT_EQ(veska::activeChannels, 1) << "the cut entry raised nothing";
  }
}

TEST_F(LoaderTest, S3mPlayedOrderTheStoreCannotHoldIsRefused) {
  S3mModule m;
  m.orders = {0, 200, 255};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  EXPECT_EQ(veska::loadError, 2);
  EXPECT_EQ(veska::loaded, 0);
  // The whole song is refused: even pattern 0, which the store could hold, is not left allocated.
  EXPECT_EQ(veska::patternStore.GetPattern(0), nullptr);
  ExpectCleanEnd();

  ResetPlayerState();
  m.orders = {0, 255, 200};  // after the end of the song: not played
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  EXPECT_EQ(veska::loadError, 0);
}

// Fields large enough to reach past the file, a table or a 16-bit index.
TEST_F(LoaderTest, S3mOversizedFieldsFailWithTheIoErrorOrLoad) {
  // A damage function changes the built file in place. An empty exitCode means that the load must
  // return normally with loadError 0; a number is the code with which the program must end.
  struct Case {
    const char* what;
    void (*damage)(Bytes& file, const S3mModule& m);
    std::optional<int> exitCode;
  };
  const Case cases[] = {
      {"OrdNum 65535", [](Bytes& f, const S3mModule&) { PutLe16(f, 32, 0xFFFF); }, 100},
      {"InsNum 65535", [](Bytes& f, const S3mModule&) { PutLe16(f, 34, 0xFFFF); }, 100},
      {"PatNum 65535 with a pan table",
       [](Bytes& f, const S3mModule&) {
         // The pan table follows the pattern pointers, so 65535 two-byte pointers push it 131070
         // bytes further, past the end of the file. Byte 53 set to 252 announces that table;
         // without it the same PatNum loads.
         PutLe16(f, 36, 0xFFFF);
         f[53] = 252;
       },
       100},
      {"PatNum 65535", [](Bytes& f, const S3mModule&) { PutLe16(f, 36, 0xFFFF); }, std::nullopt},
      {"instrument parapointer 0xFFFF",
       [](Bytes& f, const S3mModule& m) { PutLe16(f, 96 + m.orders.size(), 0xFFFF); }, 100},
      {"sample pointer 0xFFFFFF",
       [](Bytes& f, const S3mModule&) {
         // The sample position is split into a high byte at 13 and a low word at 14 and counts
         // 16-byte paragraphs, so 0xFFFFFF means byte 268435440.
         f[512 + 13] = 0xFF;
         PutLe16(f, 512 + 14, 0xFFFF);
       },
       100},
      {"sample length 0x7FFFFFFF",
       [](Bytes& f, const S3mModule&) { PutLe32(f, 512 + 16, 0x7FFFFFFF); }, 100},
      {"sample length 0x80000000 (negative: empty)",
       [](Bytes& f, const S3mModule&) { PutLe32(f, 512 + 16, 0x80000000); }, std::nullopt},
      {"loop end 0xFFFFFFF0", [](Bytes& f, const S3mModule&) { PutLe32(f, 512 + 24, 0xFFFFFFF0); },
       std::nullopt},
      {"file cut inside the sample", [](Bytes& f, const S3mModule&) { f.resize(f.size() - 8); },
       100},
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    S3mModule m;
    S3mInstrument ins;
    ins.data.assign(64, 0x80);
    ins.flags = 1;
    ins.loopStart = 8;
    ins.loopEnd = 40;
    m.instruments = {ins};
    Bytes file = Build(m);
    // The damage functions use fixed offsets from 512, so this stops the test if the builder ever
    // places the instrument header elsewhere.
    ASSERT_EQ(file[98] | file[99] << 8, 512 / 16) << "the instrument header at 512";
    c.damage(file, m);
    EXPECT_EQ(Load(file), c.exitCode) << c.what;
    // A program end leaves its file and buffers behind, so the clean-up check applies only to
    // loads that returned.
    if (!c.exitCode) {
      EXPECT_EQ(veska::loadError, 0) << c.what;
      ExpectCleanEnd();
    }
  }
}

// Here the block itself cannot be read in full, which ends the program. An entry that overruns a
// block that was read completely only ends its pattern.
TEST_F(LoaderTest, S3mPackedLengthPastTheEndOfTheFileIsTheIoError) {
  S3mModule m;
  m.rawPatterns = {Bytes{0x20, 0x40, 1, 0}};
  m.rawLengthWord = 0xFFFF;
  EXPECT_EQ(Load(Build(m)), 100);
}

TEST_F(LoaderTest, ModCutShortFailsWithTheIoError) {
  ModModule m;
  m.songLength = 2;
  m.orders[1] = 1;
  m.samples = {ModSample{.data = Bytes(100, 3)}};
  const Bytes whole = Build(m);
  ASSERT_EQ(Load(whole), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  // The first cut falls 500 bytes into the second pattern, after the 1084-byte header and one
  // pattern of 64 * 4 * 4 = 1024 bytes. The second removes just the last byte of the sample data.
  for (size_t cut : {size_t{1084 + 1024 + 500}, whole.size() - 1}) {
    ResetPlayerState();
    EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))), 100) << cut;
  }
}

TEST_F(LoaderTest, DamagedFixturesLoadOrFailCleanly) {
  struct Case {
    const char* file;
    std::optional<int> exitCode;
    uint16_t loadError;
  };
  const Case cases[] = {
      {"s3m_entry_past_packed_end.s3m", std::nullopt, 0},
      {"s3m_order_200_played.s3m", std::nullopt, 2},
      {"s3m_tables_past_500.s3m", std::nullopt, 0},
      {"s3m_instrument_pointer_past_end.s3m", 100, 0},
      {"mod_33ch.mod", std::nullopt, 1},
      {"mod_order_200.mod", std::nullopt, 2},
      {"mod_pattern_cut_short.mod", 100, 0},
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    const Bytes file = ReadFixture(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    EXPECT_EQ(Load(file), c.exitCode) << c.file;
    // The loadError column counts only for loads that return; in the rows with exit code 100 its 0
    // is never compared.
    if (!c.exitCode) {
      EXPECT_EQ(veska::loadError, c.loadError) << c.file;
      ExpectCleanEnd();
    }
  }
}

}  // namespace
}  // namespace loader_test
