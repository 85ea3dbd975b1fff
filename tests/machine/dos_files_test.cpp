// DOS files over the data directory: lookup, reads, and the run-time errors that end the program.
#include "machine/dos_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine/console.h"
#include "machine/program_exit.h"

namespace {

namespace fs = std::filesystem;
using machine::ProgramExit;

class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() {
    // The test's name keeps tests that run at the same time out of each other's directory, and
    // remove_all clears what an interrupted run left behind.
    root_ =
        fs::temp_directory_path() /
        ("veska_dos_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "sub");
    Write(root_ / "data" / "VESKA.INI", "0123456789");
    Write(root_ / "data" / "sub" / "inner.bin", "x");
    // This file is beside the data directory, one level up, so that a name which escapes would
    // find something real to open.
    Write(root_ / "outside.txt", "secret");
    files_ = std::make_unique<machine::DosFiles>(root_ / "data", console_);
  }
  ~DosFilesTest() override {
    // The DosFiles object goes first, so that no file is still open when its directory is removed;
    // some systems refuse to delete an open file.
    files_.reset();
    fs::remove_all(root_);
  }
  static void Write(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // anything opens the file.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Runs f, expecting the program to end with code; returns the console text.
  template <typename F>
  std::string ExpectExit(int code, F f) {
    // The end of the program arrives as a ProgramExit exception, which lets the test catch it and
    // carry on.
    try {
      f();
      ADD_FAILURE() << "no exit, expected code " << code;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), code);
    }
    // This is everything written to the console so far, not only what f wrote. An exact comparison
    // works only if nothing was reported earlier in the test.
    return console_.Bytes();
  }

  fs::path root_;
  machine::Console console_;
  std::unique_ptr<machine::DosFiles> files_;
};

TEST_F(DosFilesTest, OpensCaseInsensitivelyAndReads) {
  const int16_t h = files_->Open("veska.ini");
  EXPECT_EQ(files_->Size(h), 10u);
  char buf[4] = {};
  files_->Seek(h, 6);
  EXPECT_EQ(files_->Read(h, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // A read that comes up short is no error and says what it got.
  files_->Seek(h, 8);
  char more[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  EXPECT_EQ(files_->Read(h, more, 8), 2u);
  // Two bytes were left at offset 8. The third is still the a from before, so a short read leaves
  // the rest of the buffer alone.
  EXPECT_EQ(std::string(more, 3), "89a");
  // Seeking past the end is allowed; the read there then returns 0.
  files_->Seek(h, 100);
  EXPECT_EQ(files_->Read(h, more, 8), 0u);
  // Name gives back the spelling passed to Open and not the one on disk, while the error report
  // puts the name in capitals.
  EXPECT_EQ(files_->Name(h), "veska.ini");
  files_->Close(h);
  EXPECT_EQ(files_->OpenCount(), 0);
  EXPECT_EQ(console_.Bytes(), "");
}

TEST_F(DosFilesTest, MissingFileEndsWithCode2AndItsReport) {
  const std::string text = ExpectExit(2, [&] { files_->Open("veska.wav"); });
  EXPECT_EQ(text, "Runtime error 2: file not found: VESKA.WAV\r\n");
}

TEST_F(DosFilesTest, NamesThatTryToLeaveTheDirectoryAreNotFound) {
  const std::string outside = (root_ / "outside.txt").string();
  // The file sub/inner.bin exists inside the data directory and is refused all the same: a name
  // with a path or a drive in it is never looked up, even if it would lead to a real file.
  for (const std::string& name :
       {std::string("../outside.txt"), std::string(".."), outside, std::string("..\\outside.txt"),
        std::string("sub/inner.bin"), std::string("C:VESKA.INI"), std::string("")}) {
    // A new console for each name lets the check below look at the start of the text, where rfind
    // with position 0 matches only a prefix.
    machine::Console console;
    machine::DosFiles files(root_ / "data", console);
    try {
      files.Open(name.c_str());
      ADD_FAILURE() << "opened " << name;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), 2) << name;
    }
    EXPECT_EQ(console.Bytes().rfind("Runtime error 2: file not found", 0), 0u) << name;
  }
}

TEST_F(DosFilesTest, OtherFailuresCarryTheirDosNumbers) {
  // A directory is not a file to read.
  EXPECT_EQ(ExpectExit(5, [&] { files_->Open("SUB"); }),
            "Runtime error 5: file access denied: SUB\r\n");
  // A handle that is not open.
  const int16_t h = files_->Open("veska.ini");
  files_->Close(h);
  // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the list needs a single one.
  for (auto op : {+[](machine::DosFiles&f, int16_t x) { f.Size(x); },
                  +[](machine::DosFiles&f, int16_t x) { f.Seek(x, 0); },
                  +[](machine::DosFiles&f, int16_t x) { f.Close(x); },
                  +[](machine::DosFiles&f, int16_t x) {
                    char c;
                    f.Read(x, &c, 1);
                  }}) {
    try {
      op(*files_, h);
      ADD_FAILURE() << "closed handle accepted";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), 103);
    }
  }
  // A data directory that does not exist.
  machine::Console console;
  // A missing directory gives 3, which keeps it apart from a missing file, which gives 2.
  machine::DosFiles nowhere(root_ / "missing", console);
  try {
    nowhere.Open("VESKA.INI");
    ADD_FAILURE();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 3);
  }
}

// The same calls over files held in memory (the bundled data) give what a directory gives.
TEST(DosMemoryFilesTest, ServeTheirBytesUnderTheirNamesWithTheDirectorysErrors) {
  static constexpr uint8_t kIni[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  static constexpr uint8_t kDll[] = {'d'};
  const machine::MemoryFile set[] = {{"veska.dll", kDll}, {"veska.ini", kIni}};
  machine::Console console;
  machine::DosFiles files({}, set, console);

  const int16_t h = files.Open("VESKA.INI");
  const int16_t other = files.Open("Veska.Dll");
  EXPECT_NE(h, other);
  EXPECT_EQ(files.Size(h), 10u);
  EXPECT_EQ(files.Size(other), 1u);
  char buf[4] = {};
  files.Seek(h, 6);
  EXPECT_EQ(files.Read(h, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  files.Seek(h, 8);
  char more[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  EXPECT_EQ(files.Read(h, more, 8), 2u);
  EXPECT_EQ(std::string(more, 3), "89a");
  files.Seek(h, 100);
  EXPECT_EQ(files.Read(h, more, 8), 0u);
  EXPECT_EQ(files.Name(other), "Veska.Dll");
  files.Close(h);
  EXPECT_EQ(files.OpenCount(), 1);
  EXPECT_EQ(console.Bytes(), "");

  // Returns 0 when f comes back normally, so a call that wrongly succeeds fails the comparison
  // with the expected code.
  const auto exitCode = [&](auto f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.code();
    }
    return 0;
  };
  // The second handle still works after the first was closed. Its file has one byte, so a request
  // for two returns 1.
  EXPECT_EQ(files.Read(other, buf, 2), 1u);
  EXPECT_EQ(exitCode([&] { files.Size(h); }), 103);
  for (const char* name : {"veska.wav", "../veska.ini", "sub/veska.ini", "C:VESKA.INI", ""}) {
    EXPECT_EQ(exitCode([&] { files.Open(name); }), 2) << name;
  }
  // The console has collected all the reports by now, so only the first, from the closed handle,
  // is compared.
  EXPECT_EQ(console.Bytes().rfind("Runtime error 103: file not open\r\n", 0), 0u);
  EXPECT_EQ(exitCode([&] {
              // The veska.dll handle is still open and takes one place, so at the latest the last
              // of these kMaxOpen calls finds no room and ends with 4.
              for (int i = 0; i < machine::DosFiles::kMaxOpen; ++i) files.Open("veska.ini");
            }),
            4);
}

}  // namespace
