// The default pattern store: one heap block per pattern, all of one size.
#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using veska::patternStore;

TEST_F(LoaderTest, StoreKeepsCopiesAndFreesOnlyWhatItHolds) {
  // 1280 bytes is the block size for four channels: 64 rows times 4 channels times 5 bytes a cell.
  patternStore.InitStore(3, 1280);
  std::vector<uint8_t> source(1280);
  // The bytes repeat only every 256 positions, so a copy cut short or shifted shows at the ends:
  // byte 0 is 0, and byte 1279 is 8953 modulo 256, which is 249.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  patternStore.AllocatePattern(0);
  patternStore.StorePattern(0, source.data());
  patternStore.AllocatePattern(2);
  patternStore.StorePattern(2, source.data());
  source[0] = 99;  // the store holds its own copy

  const auto* block = reinterpret_cast<const uint8_t*>(patternStore.GetPattern(0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1279], static_cast<uint8_t>(1279 * 7));
  EXPECT_EQ(patternStore.GetPattern(1), nullptr) << "never allocated";
  EXPECT_EQ(patternStore.GetPattern(127), nullptr);
  EXPECT_EQ(M().heap().BlocksInUse(), 2u);
  EXPECT_EQ(M().heap().BytesInUse(), 2u * 1280);

  // Freeing a number that holds nothing must leave the heap alone, so the second FreePattern and
  // the second FreeAllPatterns change no count.
  patternStore.FreePattern(2);
  EXPECT_EQ(patternStore.GetPattern(2), nullptr);
  patternStore.FreePattern(2);  // already free
  patternStore.FreeAllPatterns();
  patternStore.FreeAllPatterns();
  EXPECT_EQ(M().heap().BlocksInUse(), 0u);
  for (uint16_t p = 0; p < 128; ++p) EXPECT_EQ(patternStore.GetPattern(p), nullptr);
}

TEST_F(LoaderTest, StoreIgnoresPatternNumbersItCannotHold) {
  patternStore.InitStore(1, 1280);
  std::vector<uint8_t> source(1280, 1);
  // 128 is the first number past the valid 0 to 127, and 0xFFFF would turn into 255 if it were cut
  // to a byte. All four calls must accept such a number without taking a block.
  for (uint16_t p : {uint16_t{128}, uint16_t{254}, uint16_t{255}, uint16_t{0xFFFF}}) {
    patternStore.AllocatePattern(p);
    patternStore.StorePattern(p, source.data());
    EXPECT_EQ(patternStore.GetPattern(p), nullptr);
    patternStore.FreePattern(p);
  }
  EXPECT_EQ(M().heap().BlocksInUse(), 0u);
  // The engine's notifications do nothing visible.
  patternStore.AnnounceNextPattern(3);
  patternStore.BeginRow(3);
  patternStore.EndRow(3);
}

TEST_F(LoaderTest, BlockSizeFollowsTheChannelCount) {
  for (const char* signature : {"M.K.", "32CH"}) {
    ResetPlayerState();
    module_builder::ModModule mod;
    mod.signature = signature;
    mod.channels = signature[0] == 'M' ? 4 : 32;
    ASSERT_EQ(Load(module_builder::Build(mod)), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);
    // One pattern is loaded, so the heap holds one block: 4 times 320 is 1280 bytes for the first
    // signature, 32 times 320 is 10240 for the second.
    EXPECT_EQ(M().heap().BytesInUse(), mod.channels * 320u) << signature;
    patternStore.FreeAllPatterns();
  }
}

}  // namespace
}  // namespace loader_test
