// The bundled files are exactly what the generator writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bundled_files.h"
#include "host/bundled_files.h"

namespace assets_test {
namespace {

TEST(AssetGenerator, RegeneratesTheBundledFilesByteForByte) {
  std::string pattern = (std::filesystem::temp_directory_path() / "veska-assetgen-XXXXXX");
  // mkdtemp overwrites the XXXXXX in place, so pattern holds the new directory's real name
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path out = pattern;
  const std::string command = std::string("'") + VESKA_ASSETGEN + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : kBundledNames) {
    const Bytes bundled = ReadBytes(AssetsDir() / name);
    const Bytes made = ReadBytes(out / name);
    // ReadBytes returns nothing for a missing file, so without this check two missing files would
    // count as equal.
    ASSERT_FALSE(bundled.empty()) << name;
    EXPECT_TRUE(bundled == made) << name << " differs from a fresh run of the generator";
  }
  std::filesystem::remove_all(out);
}

// What the program serves when no data directory is given is assets/ as it is now.
TEST(BuiltInFiles, AreTheBundledFilesByNameAndByteForByte) {
  const auto built = host::BundledFiles();
  // This must stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(built.size(), std::size(kBundledNames));
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built[i].name, kBundledNames[i]);
    const Bytes bundled = ReadBytes(AssetsDir() / kBundledNames[i]);
    EXPECT_TRUE(Bytes(built[i].bytes.begin(), built[i].bytes.end()) == bundled)
        << kBundledNames[i] << " differs from the built-in copy";
  }
}

TEST(AssetGenerator, NamesTheFileItCannotWrite) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "veska-no-such-dir/x").string();
  // The shell reports the status of grep, the last command in the pipe, so the test passes when
  // the message appears. 2>&1 is needed because the pipe carries only standard output.
  const std::string command = std::string("'") + VESKA_ASSETGEN + "' '" + missing +
                              "' 2>&1 | grep -q 'cannot write .*veska'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace assets_test
