// The S3M loader on small modules built in the test.
#include "loader/load_s3m.h"
#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using module_builder::Build;
using module_builder::Bytes;
using module_builder::Cell;
using module_builder::S3mInstrument;
using module_builder::S3mModule;

// A module with n empty patterns.
S3mModule WithPatterns(std::vector<uint8_t> orders, int n) {
  S3mModule m;
  m.orders = std::move(orders);
  // The builder's module starts with a pattern of its own; assign replaces it, so exactly n are
  // stored.
  m.patterns.assign(static_cast<size_t>(n), {});
  return m;
}

// The order count is the position of the first 255 after position 0, or the length of the list
// when there is none. The pattern count is one more than the highest pattern number found before
// that end, so it can be lower than the number of patterns in the file: in the first case pattern
// 3 is stored and listed, but only behind the 255.
TEST_F(LoaderTest, S3mOrderCountAndPatternsUsed) {
  struct Case {
    std::vector<uint8_t> orders;
    int storedPatterns;
    int orderCount;
    int patternCount;
    std::vector<int> used;
  };
  // In the third case 254 takes up a position without naming a pattern: two orders are counted,
  // pattern 4 alone is marked used, and the pattern count is 5. An empty list still gives one
  // order, playing pattern 0.
  const Case cases[] = {
      {{0, 1, 2, 255, 3}, 4, 3, 3, {0, 1, 2}},
      {{0, 1, 2, 1}, 3, 4, 3, {0, 1, 2}},
      {{254, 4, 255}, 5, 2, 5, {4}},
      {{255, 1, 255}, 2, 2, 2, {1}},  // a 255 at position 0 does not end the song
      {{}, 1, 1, 1, {0}},
      // More order bytes than the order list holds: the first 256 are kept.
      {std::vector<uint8_t>(300, 0), 1, 256, 1, {0}},
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    ASSERT_EQ(Load(Build(WithPatterns(c.orders, c.storedPatterns))), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);
    EXPECT_EQ(veska::orderCount, c.orderCount);
    EXPECT_EQ(veska::patternCount, c.patternCount);
    for (int p = 0; p < 128; ++p) {
      const bool used = std::find(c.used.begin(), c.used.end(), p) != c.used.end();
      EXPECT_EQ(veska::patternUsed[p], used ? 1 : 0) << "pattern " << p;
      // Blocks follow the pattern count and not the used marks. With orders 254, 4, 255, patterns
      // 0 to 3 are never played and still get a block each.
      EXPECT_EQ(veska::patternStore.GetPattern(static_cast<uint16_t>(p)) != nullptr,
                p < c.patternCount)
          << "pattern " << p;
    }
    // The order bytes are kept raw, including the 255 and whatever follows it; the 3 behind the
    // end in the first case is still in the list.
    for (size_t i = 0; i < std::min<size_t>(c.orders.size(), veska::kOrderListSize); ++i) {
      EXPECT_EQ(veska::orderList[i], c.orders[i]);
    }
    EXPECT_EQ(veska::loaded, 1);
    ExpectCleanEnd();
  }
}

// A pattern the song never plays is not unpacked: its notes raise no channel count, and its
// block receives what the buffer holds from the pattern before.
TEST_F(LoaderTest, S3mPatternsTheSongNeverPlaysAreNotUnpacked) {
  // Orders 0 and 2 make the pattern count 3, which leaves pattern 1 inside the count but unplayed.
  S3mModule m = WithPatterns({0, 2}, 3);
  m.patterns[0] = {{.row = 0, .channel = 1, .note = 0x40, .instrument = 1}};
  m.patterns[1] = {{.row = 5, .channel = 3, .note = 0x50, .instrument = 1}};
  m.patterns[2] = {{.row = 9, .channel = 0, .note = 0x30, .instrument = 1}};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  EXPECT_EQ(veska::patternUsed[1], 0);
  // Pattern 0 has a note on channel 1, which gives 2 active channels. The note on channel 3 in
  // pattern 1 would have raised this to 4.
  EXPECT_EQ(veska::activeChannels, 2);
  const veska::PatternCell* previous = veska::patternStore.GetPattern(0);
  const veska::PatternCell* unused = veska::patternStore.GetPattern(1);
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(unused, nullptr);
  // Comparing whole blocks works because patterns are loaded in number order: when pattern 1 is
  // stored, the unpack buffer still holds pattern 0. Unpacking pattern 2 first would leave other
  // cells there.
  for (int i = 0; i < veska::channelCount * veska::kRowsPerPattern; ++i) {
    EXPECT_TRUE(SameCell(unused[i], previous[i])) << "cell " << i;
  }
}

TEST_F(LoaderTest, S3mSongVariablesAndDisabledChannelsBelowTheHighest) {
  S3mModule m;
  m.initialSpeed = 3;
  m.initialTempo = 150;
  // Channels 0, 1 and 3 are enabled and 2 is not. The channel count is the highest enabled channel
  // plus one, so it is 4 and channel 2 keeps its column in each row.
  m.channelSettings.fill(255);
  m.channelSettings[0] = 0;
  m.channelSettings[1] = 8;
  m.channelSettings[3] = 9;
  m.patterns[0] = {{.row = 5, .channel = 2, .note = 0x40, .instrument = 1}};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  EXPECT_EQ(veska::channelCount, 4);
  EXPECT_EQ(veska::initialSpeed, 3);
  EXPECT_EQ(veska::initialTempo, 150);
  EXPECT_EQ(veska::moduleFormat, veska::kFormatS3m);
  EXPECT_EQ(veska::channelSettings[2], 255);
  EXPECT_EQ(CellAt(0, 5, 2).note, 0x40) << "a disabled channel's data is stored";
  EXPECT_TRUE(SameCell(CellAt(0, 5, 1), veska::kEmptyCell));
  // Row 63, channel 3 is the last cell of the block, so this also shows that the clearing reaches
  // the end.
  EXPECT_TRUE(SameCell(CellAt(0, 63, 3), veska::kEmptyCell));

  ResetPlayerState();
  // With every channel at 255 the count falls back to 1 and not 0, so a pattern still has a
  // column.
  m.channelSettings.fill(255);
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  EXPECT_EQ(veska::channelCount, 1) << "no enabled channel";
}

TEST_F(LoaderTest, S3mPans) {
  S3mModule m;
  m.channelSettings.fill(255);
  m.channelSettings[0] = 0;
  m.channelSettings[1] = 9;
  m.channelSettings[2] = 1;
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  // Without a pan table in the module, all 32 pans come from the built-in defaults, whatever the
  // channel settings are.
  EXPECT_TRUE(std::equal(veska::defaultPan, veska::defaultPan + 32, veska::s3mDefaultPan));

  ResetPlayerState();
  std::array<uint8_t, 32> pans{};
  // A table entry counts only when bit 5 is set: 0x2A gives its low nibble, 10. Otherwise bit 3 of
  // the channel setting picks the side, so channel 1 with setting 9 gets 12 and channel 2 with
  // setting 1 gets 3, although both have the same table byte.
  pans[0] = 0x2A;  // bit 5: the low nibble is the pan
  pans[1] = 0x05;  // no bit 5: the channel's side decides
  pans[2] = 0x05;
  pans[3] = 0x3F;
  m.panTable = pans;
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  EXPECT_EQ(veska::defaultPan[0], 10);
  EXPECT_EQ(veska::defaultPan[1], 12);
  EXPECT_EQ(veska::defaultPan[2], 3);
  EXPECT_EQ(veska::defaultPan[3], 15);
  EXPECT_EQ(veska::defaultPan[4], 12) << "setting 255 has bit 3 set";
}

TEST_F(LoaderTest, S3mEffectMapping) {
  struct Case {
    uint8_t command, info, effect, param;
  };
  // For command 19 the high nibble of the info decides. 0xB3 becomes effect 14 with 0x63, the B
  // replaced by 6 and the 3 kept, and a high nibble of 2 becomes 5. Nibbles 0, 8, C, D and E pass
  // unchanged under effect 14, while 3, A and F stay under effect 19. Some other commands also
  // turn into effect 14, with a param that tells them apart and their own info lost: command 9
  // with 0x77 gives param 9.
  const Case cases[] = {
      {19, 0xB3, 14, 0x63}, {19, 0x23, 14, 0x53}, {19, 0x31, 19, 0x31}, {19, 0x08, 14, 0x08},
      {19, 0x81, 14, 0x81}, {19, 0xC5, 14, 0xC5}, {19, 0xD2, 14, 0xD2}, {19, 0xE3, 14, 0xE3},
      {19, 0xA4, 19, 0xA4}, {19, 0xF0, 19, 0xF0}, {9, 0x77, 14, 9},     {13, 0x10, 14, 13},
      {26, 0x01, 14, 10},   {0, 0x44, 14, 0},     {27, 0x01, 14, 11},   {28, 0x01, 14, 12},
      {29, 0x12, 29, 0x12}, {255, 0x12, 14, 15},  {1, 0x05, 16, 0x05},  {4, 0x0F, 21, 0x0F},
      {10, 0x37, 0, 0x37},  {20, 0x90, 15, 0x90}, {24, 0x40, 8, 0x40},  {22, 0x30, 23, 0x30},
  };
  for (const Case& c : cases) {
    const veska::MappedEffect got = veska::MapS3mEffect(c.command, c.info);
    EXPECT_EQ(got.effect, c.effect) << int(c.command) << "," << int(c.info);
    EXPECT_EQ(got.param, c.param) << int(c.command) << "," << int(c.info);
  }
  // And the unpacker stores what the mapping gives.
  S3mModule m;
  m.patterns[0] = {{.row = 1, .channel = 0, .command = 19, .info = 0xB3},
                   {.row = 1, .channel = 1, .volume = 33, .command = 9, .info = 0x22}};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  // A cell lists note, instrument, volume, effect and param. Fields the packed entry leaves out
  // keep their empty values: 255 for note, volume and effect, 0 for instrument and param.
  EXPECT_TRUE(SameCell(CellAt(0, 1, 0), {255, 0, 255, 14, 0x63}));
  EXPECT_TRUE(SameCell(CellAt(0, 1, 1), {255, 0, 33, 14, 9}));
}

TEST_F(LoaderTest, S3mPackedLengthIsLimitedTo8192) {
  // Row 0: dropped volume entries for channel 31 up to byte 8190, then channel 0's volume in
  // the last two bytes read, then channel 1's volume just beyond them.
  Bytes packed;
  while (packed.size() < 8190) packed.insert(packed.end(), {0x40 | 31, 1});
  // In an entry's first byte, 0x40 announces a volume byte and the low five bits are the channel.
  // The 4095 two-byte entries before this end at byte 8190, so channel 0's entry fills bytes 8190
  // and 8191, and channel 1's starts at 8192, the first byte past the limit.
  packed.insert(packed.end(), {0x40 | 0, 33, 0x40 | 1, 44});
  // The length has to exceed 8192 for the limit to act. The zeros are row ends.
  packed.resize(9000, 0);
  S3mModule m;
  m.rawPatterns = {packed};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);
  EXPECT_EQ(CellAt(0, 0, 0).volume, 33);
  // 255 is the empty volume; 44 here would mean the unpacker had read past the limit.
  EXPECT_EQ(CellAt(0, 0, 1).volume, 255);
}

TEST_F(LoaderTest, S3mEntriesForChannelsAtOrAboveTheCountAreDropped) {
  S3mModule m;
  m.channelSettings.fill(255);
  for (int ch = 0; ch < 8; ++ch) m.channelSettings[ch] = static_cast<uint8_t>(ch);
  // The entry for channel 20 carries every optional field and comes before one for a kept channel
  // in the same row. The unpacker has to step over all its bytes even though it stores none, or
  // channel 1's entry would be read from the wrong place.
  m.patterns[0] = {
      {.row = 2,
       .channel = 20,
       .note = 0x50,
       .instrument = 3,
       .volume = 9,
       .command = 1,
       .info = 4},
      {.row = 2, .channel = 1, .note = 0x41, .instrument = 2},
      {.row = 3, .channel = 31, .volume = 1},
      {.row = 3, .channel = 7, .volume = 2},
  };
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::channelCount, 8);
  EXPECT_TRUE(SameCell(CellAt(0, 2, 1), {0x41, 2, 255, 255, 0}));
  EXPECT_TRUE(SameCell(CellAt(0, 3, 7), {255, 0, 2, 255, 0}));
  for (int r = 0; r < 64; ++r) {
    for (int ch = 0; ch < 8; ++ch) {
      if ((r == 2 && ch == 1) || (r == 3 && ch == 7)) continue;
      EXPECT_TRUE(SameCell(CellAt(0, r, ch), veska::kEmptyCell)) << r << " " << ch;
    }
  }
  // Channel 1's note gives 2. Channel 20's note would have given 21, and channel 7 has only a
  // volume, which does not count.
  EXPECT_EQ(veska::activeChannels, 2) << "only notes on kept channels count";
}

TEST_F(LoaderTest, S3mInstrumentRecords) {
  struct Case {
    uint8_t flags;
    uint32_t loopStart, loopEnd;
    uint8_t reserved36;
    uint8_t loopOn;
  };
  // Two rules can override the loop byte that comes from the header: equal loop points switch the
  // loop off, and a set flag with differing points switches it on. With the flag clear and the
  // points apart, neither applies.
  const Case cases[] = {
      {1, 10, 20, 0, 1},
      {1, 100, 100, 0, 0},  // equal loop points: no loop despite the flag
      {0, 10, 20, 0, 0},
      {0, 10, 20, 1, 1},  // neither rule: the header byte stands
  };
  for (const Case& c : cases) {
    ResetPlayerState();
    S3mModule m;
    S3mInstrument ins;
    ins.data.assign(200, 0x80);
    ins.flags = c.flags;
    ins.loopStart = c.loopStart;
    ins.loopEnd = c.loopEnd;
    ins.reserved36 = c.reserved36;
    ins.volume = 48;
    ins.c4Speed = 22050;
    ins.name = "piano";
    m.instruments = {ins};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    // Instruments are numbered from 1, so the module's first one is in slot 1.
    const veska::Instrument& r = veska::instruments[1];
    EXPECT_EQ(r.loopOn, c.loopOn) << int(c.flags) << " " << c.loopStart << " " << c.loopEnd;
    EXPECT_EQ(r.length, 200u);
    EXPECT_EQ(r.defaultVolume, 48);
    EXPECT_EQ(r.c4Speed, 22050u);
    // Byte 0 is 27, the size of the text field, and not the 5 letters of the name. The text starts
    // at byte 1, and zeros fill the rest.
    EXPECT_EQ(r.name[0], 27);
    EXPECT_EQ(std::string(r.name + 1), "piano");
    EXPECT_TRUE(std::all_of(r.name + 6, r.name + 28, [](char ch) { return ch == 0; }));
  }
  EXPECT_EQ(veska::instrumentCount, 1);
}

TEST_F(LoaderTest, S3mSampleUploadChunksAndCardLayout) {
  S3mModule m;
  S3mInstrument big, odd, looped, empty, adlib;
  big.data.assign(8192, 0x90);
  odd.data.assign(5000, 0x00);
  looped.data = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89};
  looped.flags = 1;
  looped.loopStart = 2;
  looped.loopEnd = 8;
  adlib.type = 2;
  adlib.data.assign(16, 1);
  m.instruments = {big, odd, looped, empty, adlib};
  ASSERT_EQ(Load(Build(m)), std::nullopt);
  ASSERT_EQ(veska::loadError, 0);

  // Uploads go in pieces of at most 4096 bytes: 8192 is two full ones, 5000 is 4096 and 904. The
  // empty sample and the 16 bytes of the type 2 instrument cause none.
  EXPECT_EQ(trace.UploadSizes(), (std::vector<uint32_t>{4096, 4096, 4096, 904, 10}));
  // The first sample starts at 16. An unlooped one takes its length plus 1 and a looped one its
  // length plus 2, which gives 16, 8209, 13210 and 13222.
  const uint32_t a1 = 16, a2 = a1 + 8192 + 1, a3 = a2 + 5000 + 1, a4 = a3 + 10 + 2;
  EXPECT_EQ(veska::sampleAddress[1], a1);
  EXPECT_EQ(veska::sampleAddress[2], a2);
  EXPECT_EQ(veska::sampleAddress[3], a3);
  EXPECT_EQ(veska::sampleAddress[4], a4);
  EXPECT_EQ(veska::sampleAddress[5], 0u) << "not a sample: no card memory";
  EXPECT_EQ(veska::instruments[3].sampleOffset, a3);
  EXPECT_EQ(veska::instruments[5].length, 0u);
  EXPECT_EQ(veska::cardMemoryNext, a4 + 2);
  // Unlooped: two zeros after the data; looped: the loop's first byte at the loop end.
  EXPECT_EQ(trace.PokeAddresses(),
            (std::vector<uint32_t>{a1 + 8192, a1 + 8193, a2 + 5000, a2 + 5001, a3 + 9, a3 + 8, a4,
                                   a4 + 1, a4 + 2}));
  // The loop's first byte is read back from the card, so the looped sample has to be uploaded
  // before its end is patched.
  EXPECT_EQ(trace.PeekAddresses(), std::vector<uint32_t>{a3 + 2});
  EXPECT_EQ(trace.At(a1), 0x10) << "0x80 subtracted";
  // The subtraction wraps within a byte: 0x00 less 0x80 is 0x80.
  EXPECT_EQ(trace.At(a2 + 4999), 0x80);
  // The file has 0x88 at the loop end, which would be 0x08 on the card. The loop start, 0x82
  // converted to 0x02, has replaced it here and in the byte after.
  EXPECT_EQ(trace.At(a3 + 8), 0x02);
  EXPECT_EQ(trace.At(a3 + 9), 0x02);
}

// The card holds 8-bit mono samples: a 16-bit sample goes up as the high byte of each
// little-endian word, a stereo one as its left block. Length and loop points count samples.
TEST_F(LoaderTest, S3mWideAndStereoSamplesUploadTheir8BitLeftChannel) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint32_t length;
  };
  // 5000 samples need two chunks and 300 need one, so the conversion is also checked across a
  // chunk border.
  const Case cases[] = {
      {"8-bit", 0, 5000},        {"16-bit", 4, 5000},       {"stereo", 2, 300},
      {"16-bit stereo", 6, 300}, {"16-bit looped", 5, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayerState();
    trace = CardTrace{};
    const bool wide = c.flags & 4, stereo = c.flags & 2;
    // Each sample's 8-bit form, and the file's bytes for it: the low bytes and the right
    // channel hold values the card must never get.
    std::vector<uint8_t> expected(c.length);
    Bytes data;
    for (uint32_t i = 0; i < c.length; ++i) {
      const uint8_t high = static_cast<uint8_t>(i * 7 + 3);
      expected[i] = static_cast<uint8_t>(high - 0x80);
      // The low byte comes first in each word. If it were uploaded by mistake, it would show up as
      // 0x6E.
      if (wide) data.push_back(0xEE);
      data.push_back(high);
    }
    // The right channel follows as one block as long as the left, so 300 samples of 16-bit stereo
    // take 1200 bytes in the file and 300 on the card.
    if (stereo) data.insert(data.end(), data.size(), 0x55);
    S3mInstrument ins;
    ins.data = data;
    ins.length = c.length;
    ins.flags = c.flags;
    // The loop points are set in every case, but only the case with flag 1 may act on them.
    ins.loopStart = 100;
    ins.loopEnd = 200;
    // A second sample shows that the loader finds the next data and the next card address
    // correctly after a sample whose file size differs from its card size.
    S3mInstrument next;
    next.data = {0x90, 0x91};
    S3mModule m;
    m.instruments = {ins, next};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);

    const bool looped = c.flags & 1;
    if (looped) expected[200] = expected[201] = expected[100];  // the loop end repeats its start
    const uint32_t a = veska::sampleAddress[1];
    std::vector<uint8_t> card(c.length);
    for (uint32_t i = 0; i < c.length; ++i) card[i] = trace.At(a + i);
    EXPECT_EQ(card, expected);
    // Chunk sizes count bytes sent to the card and not bytes read: the 16-bit case reads 10000
    // bytes and uploads 4096 and 904. The final 2 is the second sample.
    std::vector<uint32_t> chunks(c.length / 4096, 4096);
    if (c.length % 4096) chunks.push_back(c.length % 4096);
    chunks.push_back(2);
    EXPECT_EQ(trace.UploadSizes(), chunks);
    EXPECT_EQ(veska::sampleAddress[2], a + c.length + (looped ? 2 : 1));
    EXPECT_EQ(trace.At(veska::sampleAddress[2]), 0x10) << "the next sample read from its own place";
  }
}

// An AdLib instrument has no sample on the card: whatever its flags and loop fields say, its
// voice must not loop through card memory.
TEST_F(LoaderTest, S3mAdlibInstrumentsNeverLoop) {
  for (uint8_t type : {uint8_t{0}, uint8_t{2}, uint8_t{7}}) {
    ResetPlayerState();
    trace = CardTrace{};
    S3mInstrument adlib;
    adlib.type = type;
    // The flag is set and the loop points differ, which would switch the loop on for a real
    // sample. The instrument type has to override that.
    adlib.flags = 1;
    adlib.loopStart = 0x1234;
    adlib.loopEnd = 0x20000;
    S3mModule m;
    m.instruments = {adlib};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    const veska::Instrument& r = veska::instruments[1];
    EXPECT_EQ(r.loopOn, 0) << int(type);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(r.loopEnd, 0u);
    EXPECT_EQ(veska::sampleAddress[1], 0u) << "silence at card address 0";
    EXPECT_TRUE(trace.UploadSizes().empty());
  }
}

TEST_F(LoaderTest, S3mActiveChannelsAndVoices) {
  struct Case {
    int channel;
    int activeChannels;
    int lastVoice;
  };
  for (const Case& c : {Case{3, 4, 13}, Case{19, 20, 19}, Case{0, 1, 13}}) {
    ResetPlayerState();
    // Cleared so that a voice number left by the previous case cannot pass for this one's.
    trace.lastVoice.reset();
    S3mModule m;
    // Every setting is below 16, so all 32 channels are enabled and the entries on channels 25 and
    // 26 are kept. They still do not raise the active count, because they have no note.
    for (int ch = 0; ch < 32; ++ch) m.channelSettings[static_cast<size_t>(ch)] = ch & 15;
    m.patterns[0] = {{.row = 7, .channel = c.channel, .note = 0x40, .instrument = 1},
                     {.row = 8, .channel = 25, .volume = 10},
                     {.row = 9, .channel = 26, .command = 1, .info = 3}};
    ASSERT_EQ(Load(Build(m)), std::nullopt);
    EXPECT_EQ(veska::activeChannels, c.activeChannels);
    // At least 14 voices run, numbered from 0: 1 or 4 active channels give last voice 13, and 20
    // give 19.
    EXPECT_EQ(trace.lastVoice, c.lastVoice);
    // The rate is looked up by the active channel count itself, even where that is below the 14
    // voices running.
    EXPECT_EQ(veska::gusRateFactor, veska::gusRateTable[c.activeChannels]);
  }
  EXPECT_EQ(veska::gusRateTable[20], 4928);
}

}  // namespace
}  // namespace loader_test
