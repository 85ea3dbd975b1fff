// The MOD loader on small modules built in the test.
#include "loader/load_mod.h"
#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using module_builder::Build;
using module_builder::Bytes;
using module_builder::Cell;
using module_builder::ModModule;
using module_builder::ModSample;

TEST_F(LoaderTest, ModSignatures) {
  // fileChannels is the layout the builder writes, channels what the loader must make of the
  // signature. They differ only in the refused rows, where a count of 0 or one above 32 is turned
  // down.
  struct Case {
    const char* signature;
    int fileChannels;
    int channels;  // 0: refused with loadError 1
    int instruments;
  };
  const Case cases[] = {
      {"M.K.", 4, 4, 31},   {"M!K!", 4, 4, 31},   {"8CHN", 8, 8, 31},   {"6CHN", 6, 6, 31},
      {"16CH", 16, 16, 31}, {"32CH", 32, 32, 31}, {"ZCHN", 32, 32, 31}, {"33CH", 4, 0, 0},
      {"0CHN", 4, 0, 0},    {"00CH", 4, 0, 0},    {"1CHN", 1, 1, 31},   {"FLT4", 4, 4, 31},
      {"CD81", 8, 8, 31},   {"OKTA", 8, 8, 31},   {"OCTA", 8, 8, 31},
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    // ResetPlayerState leaves the trace alone, so without this the card writes of the previous
    // signature would fail the "card untouched" check.
    trace.ops.clear();
    trace.lastVoice.reset();
    ModModule m;
    m.signature = c.signature;
    m.channels = c.fileChannels;
    // The cell sits in the last channel of the last row, so it is found again only if the loader
    // walks the pattern with the right number of channels.
    m.patterns[0] = {{.row = 63, .channel = c.fileChannels - 1, .instrument = 1, .period = 428}};
    ASSERT_EQ(Load(Build(m)), std::nullopt) << c.signature;
    ExpectCleanEnd();
    if (c.channels == 0) {
      EXPECT_EQ(veska::loadError, 1) << c.signature;
      EXPECT_TRUE(trace.ops.empty()) << "card untouched";
      EXPECT_EQ(trace.lastVoice, std::nullopt);
      EXPECT_EQ(veska::loaded, 0);
      continue;
    }
    ASSERT_EQ(veska::loadError, 0) << c.signature;
    EXPECT_EQ(veska::channelCount, c.channels) << c.signature;
    EXPECT_EQ(veska::activeChannels, c.channels);
    EXPECT_EQ(veska::instrumentCount, c.instruments);
    // The register takes the number of active voices less one, and the GF1 runs at least 14. Four
    // or eight channels therefore give 13, sixteen give 15 and thirty-two give 31.
    EXPECT_EQ(trace.lastVoice, c.channels < 14 ? 13 : c.channels - 1);
    EXPECT_EQ(veska::gusRateFactor, veska::gusRateTable[c.channels]);
    EXPECT_EQ(CellAt(0, 63, c.channels - 1).note, 0x40) << c.signature;
    EXPECT_EQ(veska::moduleFormat, veska::kFormatMod);
    EXPECT_EQ(veska::initialSpeed, 6);
    EXPECT_EQ(veska::initialTempo, 125);
    EXPECT_TRUE(std::equal(veska::defaultPan, veska::defaultPan + 32, veska::modDefaultPan));
    EXPECT_EQ(veska::loaded, 1);
  }
}

TEST_F(LoaderTest, ModOldFormatWithoutKnownSignature) {
  for (const char* signature : {"FLT5", "zero"}) {
    ResetPlayerState();
    ModModule m;
    m.signature = "";  // 15 samples, orders at 472, patterns at 600
    m.songLength = 2;
    m.orders[0] = 1;
    m.orders[1] = 0;
    m.samples = {ModSample{.data = Bytes(20, 5)}};
    m.patterns = {{}, {{.row = 0, .channel = 3, .instrument = 1, .period = 856}}};
    Bytes file = Build(m);
    // The four bytes at 1080 must exist before they can be judged; a file of 1083 bytes is refused
    // with loadError 2.
    ASSERT_GT(file.size(), 1084u);
    // In this layout offset 1080 is pattern data: 480 bytes into pattern 0, the start of row 30.
    // The cell checked below is in pattern 1, so writing the letters there does not disturb it.
    // The "zero" pass leaves the builder's bytes as they are.
    if (signature[0] == 'F') std::memcpy(file.data() + 1080, signature, 4);
    ASSERT_EQ(Load(file), std::nullopt);
    ASSERT_EQ(veska::loadError, 0) << signature;
    EXPECT_EQ(veska::instrumentCount, 15);
    EXPECT_EQ(veska::channelCount, 4);
    EXPECT_EQ(veska::orderCount, 2);
    EXPECT_EQ(veska::patternCount, 2);
    EXPECT_EQ(veska::orderList[0], 1);
    EXPECT_TRUE(SameCell(CellAt(1, 0, 3), {0x30, 1, 255, 255, 0}));
    EXPECT_EQ(veska::instruments[1].length, 20u);
    // Records 0 and 2..31 take two bytes of card memory each, sample 1 its data and one.
    EXPECT_EQ(veska::sampleAddress[1], 18u);
    // Only 15 instruments come from the file, but all 32 records take card memory: 16 + 62 + 21 =
    // 99.
    EXPECT_EQ(veska::cardMemoryNext, 16u + 31 * 2 + 20 + 1);
    EXPECT_EQ(trace.At(18), 5);
  }
}

// FLT8 keeps each 8-channel pattern as two 4-channel ones in a row, and its orders count
// those halves.
TEST_F(LoaderTest, ModFlt8PatternsAreTwoHalves) {
  ModModule m;
  m.signature = "FLT8";
  m.channels = 4;
  m.songLength = 3;
  // Orders 2, 0, 2 count halves and become patterns 1, 0, 1. The highest order is 2, yet four
  // halves have to be read, because half 3 holds channels 4..7 of pattern 1. Stopping after half 2
  // would take that half for sample data.
  m.orders[0] = 2;
  m.orders[1] = 0;
  m.orders[2] = 2;
  m.samples = {ModSample{.data = {1, 2, 3, 4}}};
  m.patterns = {
      {{.row = 0, .channel = 0, .instrument = 1, .period = 428}},
      {{.row = 5, .channel = 2, .instrument = 2, .period = 856}},
      {{.row = 63, .channel = 3, .instrument = 3, .period = 214}},
      {{.row = 1, .channel = 0, .instrument = 4, .period = 1712}},
  };
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  EXPECT_EQ(veska::channelCount, 8);
  EXPECT_EQ(veska::instrumentCount, 31);
  EXPECT_EQ(veska::patternCount, 2);
  EXPECT_EQ(veska::orderList[0], 1);
  EXPECT_EQ(veska::orderList[1], 0);
  EXPECT_EQ(veska::orderList[2], 1);
  EXPECT_TRUE(SameCell(CellAt(0, 0, 0), {0x40, 1, 255, 255, 0}));
  // Half 1 supplies channels 4..7 of pattern 0, so its channel 2 arrives as channel 6. The check
  // of channel 2 in the same row further down shows that it was not also written to the left half.
  EXPECT_TRUE(SameCell(CellAt(0, 5, 6), {0x30, 2, 255, 255, 0}));
  EXPECT_TRUE(SameCell(CellAt(1, 63, 3), {0x50, 3, 255, 255, 0}));
  EXPECT_TRUE(SameCell(CellAt(1, 1, 4), {0x20, 4, 255, 255, 0}));
  EXPECT_TRUE(SameCell(CellAt(0, 5, 2), veska::kEmptyCell));
  // The sample data follows all four halves.
  EXPECT_EQ(trace.At(veska::sampleAddress[1]), 1);
  EXPECT_EQ(trace.At(veska::sampleAddress[1] + 3), 4);
}

TEST_F(LoaderTest, ModOrdersAndPatternCount) {
  ModModule m;
  m.songLength = 3;
  m.orders[0] = 0;
  m.orders[1] = 1;
  m.orders[2] = 5;
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  EXPECT_EQ(veska::orderCount, 3);
  // The highest order decides, 5 + 1 = 6, although the song plays only three patterns.
  EXPECT_EQ(veska::patternCount, 6);
  EXPECT_NE(veska::patternStore.GetPattern(5), nullptr);
  EXPECT_EQ(veska::patternStore.GetPattern(6), nullptr);

  // A song length of 0 or above 128 is kept as it stands.
  for (uint8_t length : {uint8_t{0}, uint8_t{200}}) {
    ResetPlayerState();
    // A marker beyond the 128 order bytes of a MOD file. With a song length of 200 it would be
    // overwritten if the loader copied as many orders as the length claims. It must be set after
    // the reset, which clears the list.
    veska::orderList[200] = 7;
    m.songLength = length;
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    EXPECT_EQ(veska::orderCount, length);
    EXPECT_EQ(veska::orderList[200], 7) << "positions past 127 untouched";
  }

  ResetPlayerState();
  m.orders[100] = 200;  // beyond the song length, still refused
  Bytes file = Build(m);
  ASSERT_EQ(Load(file), std::nullopt);
  EXPECT_EQ(veska::loadError, 2);
  EXPECT_EQ(veska::loaded, 0);
  ExpectCleanEnd();
}

TEST_F(LoaderTest, ModPeriodToNote) {
  const std::pair<uint16_t, uint8_t> cases[] = {
      {428, 0x40},  {1615, 0x21}, {1570, 0x22}, {57, 0x6B},  {2000, 0x20}, {1712, 0x20},
      {1713, 0x20}, {56, 0x6B},   {60, 0x6A},   {59, 0x6B},  {1, 0x6B},    {4095, 0x20},
      {907, 0x2B},  {881, 0x30},  {882, 0x2B},  {113, 0x5B},
  };
  for (const auto& [period, note] : cases) {
    // PeriodToNote returns an index that starts at 1, hence the - 1. A note holds the octave in
    // the high nibble and the semitone, 0 to 11, in the low one. Between 907 (0x2B) and 856 (0x30)
    // the change comes halfway: 882 still gives 0x2B, 881 gives 0x30. Periods above 1712 stay at
    // 0x20 and those below 57 at 0x6B.
    EXPECT_EQ(veska::modNoteTable[veska::PeriodToNote(period) - 1], note) << period;
  }
}

TEST_F(LoaderTest, ModCells) {
  ModModule m;
  m.patterns[0] = {
      {.row = 0, .channel = 0, .command = 0, .info = 0x37, .period = 428},
      {.row = 0, .channel = 1, .instrument = 17, .command = 0xC, .info = 0x20},
      {.row = 1, .channel = 2, .instrument = 31, .command = 0xE, .info = 0x61, .period = 113},
      {.row = 2,
       .channel = 3,
       .instrument = 0xF1,
       .period = 1712},  // sample number from a damaged file
  };
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  // Command 0 counts as an effect once its parameter is not zero; with both zero the effect is
  // 255, as in the last check. The volume stays 255 throughout, since a MOD cell has no volume of
  // its own.
  EXPECT_TRUE(SameCell(CellAt(0, 0, 0), {0x40, 0, 255, 0, 0x37}));
  // Period 0 means no note and becomes 255. Command 0xC stays an effect and is not moved into the
  // volume field.
  EXPECT_TRUE(SameCell(CellAt(0, 0, 1), {255, 17, 255, 12, 0x20}));
  EXPECT_TRUE(SameCell(CellAt(0, 1, 2), {0x5B, 31, 255, 14, 0x61}));
  // The sample number is kept as read, even above 31, so code that uses a cell's instrument as an
  // index cannot rely on its range.
  EXPECT_TRUE(SameCell(CellAt(0, 2, 3), {0x20, 0xF1, 255, 255, 0}));
  EXPECT_TRUE(SameCell(CellAt(0, 63, 3), veska::kEmptyCell)) << "effect 0, parameter 0";
}

TEST_F(LoaderTest, ModSampleHeaders) {
  struct Case {
    uint16_t lengthWords, loopStartWords, loopLengthWords;
    uint8_t finetune, volume;
    uint32_t length, loopStart, loopEnd;
    uint8_t loopOn;
    uint32_t c4Speed;
  };
  // The file counts in 16-bit words and the record in bytes, so 0x8000 words make 65536, more than
  // 16 bits hold. A loop end past the sample is cut back: (1000 + 2000) * 2 = 6000 becomes 5000. A
  // loop length of 0 or 1 word clears start and end as well as the flag.
  const Case cases[] = {
      {0x8000, 0, 1, 0, 64, 65536, 0, 0, 0, 8363},
      {0xFFFF, 0, 0, 0, 64, 131070, 0, 0, 0, 8363},
      {2500, 1000, 2000, 0, 64, 5000, 2000, 5000, 1, 8363},
      {100, 30, 1, 0, 64, 200, 0, 0, 0, 8363},  // loop length of one word: no loop
      {100, 30, 2, 0, 64, 200, 60, 64, 1, 8363},
      {10, 0, 0, 8, 70, 20, 0, 0, 0, 7895},    // finetune 8; volume kept above 64
      {10, 0, 0, 0x1F, 0, 20, 0, 0, 0, 8280},  // only the low nibble picks the speed
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    // Upload sizes pile up in the trace over several loads, so each case has to start with an
    // empty one.
    trace.ops.clear();
    ModModule m;
    m.samples = {ModSample{.data = Bytes(uint32_t{c.lengthWords} * 2, 1),
                           .finetune = c.finetune,
                           .volume = c.volume,
                           .loopStartWords = c.loopStartWords,
                           .loopLengthWords = c.loopLengthWords}};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);
    const veska::Instrument& r = veska::instruments[1];
    EXPECT_EQ(r.length, c.length) << c.lengthWords;
    EXPECT_EQ(r.loopStart, c.loopStart) << c.lengthWords;
    EXPECT_EQ(r.loopEnd, c.loopEnd) << c.lengthWords;
    EXPECT_EQ(r.loopOn, c.loopOn) << c.lengthWords;
    EXPECT_EQ(r.c4Speed, c.c4Speed);
    EXPECT_EQ(r.finetune, c.finetune);
    EXPECT_EQ(r.defaultVolume, c.volume);
    // The first byte of the name is its length, the full 22 characters of the MOD name field.
    EXPECT_EQ(r.name[0], 22);
    EXPECT_EQ(veska::instruments[2].c4Speed, 8363u);
    // Sample data goes to the card in pieces of at most 4096 bytes: 5000 bytes as 4096 and 904,
    // and 131070 bytes as 31 full pieces and one of 4094.
    std::vector<uint32_t> chunks(c.length / 4096, 4096);
    if (c.length % 4096) chunks.push_back(c.length % 4096);
    EXPECT_EQ(trace.UploadSizes(), chunks) << c.lengthWords;
  }
}

TEST_F(LoaderTest, ModCardMemoryLayout) {
  ModModule m;
  ModSample plain{.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  ModSample looped{
      .data = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, .loopStartWords = 1, .loopLengthWords = 3};
  m.samples = {plain, ModSample{}, looped};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);

  // Record 0: three zeros at 16..18, sample 1 from 18.
  const uint32_t a1 = 18, a2 = a1 + 10 + 1, a3 = a2 + 2;
  EXPECT_EQ(veska::sampleAddress[0], 16u);
  EXPECT_EQ(veska::sampleAddress[1], a1);
  EXPECT_EQ(veska::sampleAddress[2], a2);
  EXPECT_EQ(veska::sampleAddress[3], a3);
  EXPECT_EQ(veska::instruments[3].sampleOffset, a3);
  EXPECT_EQ(veska::sampleAddress[4], a3 + 10 + 2);
  // With a1 = 18, a2 = 29 and a3 = 31, the looped sample takes 10 + 2 bytes and the 28 empty
  // records after it two each: 31 + 12 + 56 = 99.
  EXPECT_EQ(veska::cardMemoryNext, a3 + 10 + 2 + 28 * 2);
  const std::vector<uint32_t> pokes = trace.PokeAddresses();
  // The order of the writes matters here. An empty record clears three bytes but advances by two,
  // so the next sample overwrites the third; the zeros must therefore come first. The plain sample
  // gets two closing bytes and advances by one past its data, so record 2 starts on the second of
  // them.
  const std::vector<uint32_t> expected{16,     17,     18,      a1 + 10, a1 + 11, a2,
                                       a2 + 1, a2 + 2, a3 + 10, a3 + 9,  a3 + 8};
  ASSERT_GE(pokes.size(), expected.size());
  EXPECT_EQ(std::vector<uint32_t>(pokes.begin(), pokes.begin() + 11), expected);
  // The byte at the loop start is read back from the card just once and then written to all three
  // places behind the loop. The plain and empty records read nothing.
  EXPECT_EQ(trace.PeekAddresses(), std::vector<uint32_t>{a3 + 2});
  EXPECT_EQ(trace.UploadSizes(), (std::vector<uint32_t>{10, 10}));
  EXPECT_EQ(trace.At(a1), 1) << "signed data unchanged";
  // Loop start 2, loop end 8: the byte after the sample and the bytes 8 and 9 repeat byte 2.
  EXPECT_EQ(trace.At(a3 + 10), 13);
  EXPECT_EQ(trace.At(a3 + 9), 13);
  EXPECT_EQ(trace.At(a3 + 8), 13);
}

}  // namespace
}  // namespace loader_test
