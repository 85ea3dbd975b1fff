// Dispatch by the four bytes at offset 44, and the file failures that end the program.
#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using module_builder::Build;
using module_builder::Bytes;

TEST_F(LoaderTest, SignatureAtOffset44ChoosesTheLoaderCaseSensitively) {
  for (const char* signature : {"SCRM", "scrm"}) {
    ResetPlayerState();
    Bytes file = Build(module_builder::ModModule{});
    std::memcpy(file.data() + 44, signature, 4);
    ASSERT_EQ(Load(file), std::nullopt) << signature;
    if (std::strcmp(signature, "SCRM") == 0) {
      // Read as S3M: a MOD file parsed as S3M header has nothing valid, but it is S3M.
      EXPECT_EQ(veska::moduleFormat, veska::kFormatS3m);
    } else {
      EXPECT_EQ(veska::loadError, 0);
      EXPECT_EQ(veska::moduleFormat, veska::kFormatMod);
    }
  }
}

TEST_F(LoaderTest, ShortOrMissingFileEndsTheProgramBeforeAnyLoader) {
  WriteFile("veska.wav", Bytes(47, 0));
  EXPECT_EQ(LoadFile("veska.wav"), 100);
  EXPECT_EQ(veska::loadError, 0xFFFF) << "no loader ran";
  EXPECT_EQ(LoadFile("missing.wav"), 2);
  EXPECT_EQ(veska::loadError, 0xFFFF);
}

TEST_F(LoaderTest, FilesTooShortForTheirHeaderFailWithLoadError2) {
  Bytes s3m(499, 0);
  std::memcpy(s3m.data() + 44, "SCRM", 4);
  ASSERT_EQ(Load(s3m), std::nullopt);
  EXPECT_EQ(veska::loadError, 2);
  EXPECT_EQ(veska::moduleFormat, 0) << "song state untouched";
  ExpectCleanEnd();

  ASSERT_EQ(Load(Bytes(1083, 0)), std::nullopt);
  EXPECT_EQ(veska::loadError, 2);
  EXPECT_EQ(veska::moduleFormat, 0);
  ExpectCleanEnd();
}

TEST_F(LoaderTest, HeapExhaustionEndsTheProgram) {
  // The two buffers take 8192 + 10240 bytes; a four-channel pattern block 1280.
  const Bytes mod = Build(module_builder::ModModule{});
  for (const auto& [limit, exitCode] : {std::pair<uint32_t, std::optional<int>>{18431, 203},
                                        {18432 + 1279, 203},
                                        {18432 + 1280, std::nullopt}}) {
    ResetPlayerState();
    StartMachine(limit);
    ResetPlayerState();
    EXPECT_EQ(Load(mod), exitCode) << limit;
  }
}

}  // namespace
}  // namespace loader_test
