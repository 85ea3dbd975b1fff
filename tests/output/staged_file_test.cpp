// Output files that appear under their name only when complete.
#include "host/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// The process id keeps concurrent runs apart, and removing the folder first clears leftovers that
// would upset the counts from FilesIn. Each test removes its folder as its last step.
fs::path FreshDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("veska-output-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A missing file reads as an empty string, just like an empty one, so the tests check existence
// separately.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int FilesIn(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(StagedFile, TargetAppearsOnlyOnCommitAndAnUncommittedOneLeavesTheOldFile) {
  const fs::path dir = FreshDir("commit");
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "a new file");
    const fs::path target = dir / "out.wav";
    if (existing) Write(target, "old bytes");
    {
      // The block ends this object's life without a Commit, so the checks after it see what the
      // destructor leaves behind.
      host::StagedFile failed(target);
      Write(failed.WritePath(), "half a file");
      EXPECT_NE(failed.WritePath(), target);
      // A rename replaces its target in one step only within a file system, hence the same folder.
      EXPECT_EQ(failed.WritePath().parent_path(), dir);
    }
    EXPECT_EQ(fs::exists(target), existing);
    if (existing) {
      EXPECT_EQ(Read(target), "old bytes");
    }
    EXPECT_EQ(FilesIn(dir), existing ? 1 : 0) << "the temporary file stayed";

    host::StagedFile done(target);
    Write(done.WritePath(), "the whole file");
    EXPECT_EQ(fs::exists(target), existing);
    done.Commit();
    // Checked while done is still alive, so the result comes from Commit and not from the
    // destructor.
    EXPECT_EQ(Read(target), "the whole file");
    EXPECT_EQ(FilesIn(dir), 1);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask can be read only by setting it, so the old one is put back at once. With a mask of
    // 022 the expected mode is 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "not the permissions of a file made as usual";
    fs::remove(target);
  }
  fs::remove_all(dir);
}

TEST(StagedFile, NamesTheTargetAndTheReasonWhenItCannotBeCreated) {
  const fs::path dir = FreshDir("errors");
  struct Case {
    fs::path target;
    const char* reason;
  };
  const Case cases[] = {
      {dir / "missing" / "out.mkv", "No such file or directory"},
      {dir, "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      host::StagedFile file(c.target);
      ADD_FAILURE() << c.target << " was accepted";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      // Searching backwards from position 0 can match only at the start of the text.
      EXPECT_EQ(text.rfind(c.target.string() + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
  fs::remove_all(dir);
}

TEST(StagedFile, StandardOutputAndDevicesAreWrittenInPlace) {
  host::StagedFile out("-");
  EXPECT_TRUE(out.InPlace());
  EXPECT_EQ(out.Descriptor(), STDOUT_FILENO);
  out.Commit();
  // F_GETFD changes nothing and fails with -1 on a closed descriptor.
  EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output was closed";
  struct stat zero {};
  ASSERT_EQ(::stat("/dev/zero", &zero), 0);
  if (S_ISCHR(zero.st_mode)) {
    // A device is written through, by its kind (a link to one in a folder of the test's own, so
    // that a fault here renames over nothing that matters).
    const fs::path dir = FreshDir("device");
    const fs::path link = dir / "zero";
    fs::create_symlink("/dev/zero", link);
    host::StagedFile file(link);
    EXPECT_TRUE(file.InPlace());
    file.Commit();
    // A rename onto the link would have put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove_all(dir);
  }
}

}  // namespace
