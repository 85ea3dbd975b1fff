// The seam forwards to whichever machine is bound; exit unwinds with the code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "machine/console.h"
#include "machine/machine.h"
#include "machine/program_exit.h"
#include "platform/binding.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/port_io.h"

namespace {

// Runs f and returns the code carried by the ProgramExit it throws. A normal return gives -1,
// which none of the tests expects, so a matching code also proves that the call unwound. Other
// exception types pass through.
template <typename F>
int ExitCodeOf(F f) {
  try {
    f();
  } catch (const machine::ProgramExit& e) {
    return e.code();
  }
  return -1;
}

TEST(PlatformSeam, ForwardsToTheBoundMachine) {
  machine::Machine a(machine::MachineConfig{.gusPresent = false});
  machine::Machine b(machine::MachineConfig{.gusPresent = false});
  platform::BindMachine(&a);
  EXPECT_EQ(platform::BoundMachine(), &a);
  platform::ConsoleWrite("\xED");
  platform::BindMachine(&b);
  platform::ConsoleWrite("b");
  platform::ConsoleLineEnd();
  platform::OutPort8(0x3C8, 9);
  // Each machine keeps its own output: 0xED went to a before the rebind and stays there unchanged,
  // while b holds only what came after it.
  EXPECT_EQ(a.console().Bytes(), "\xED");
  EXPECT_EQ(b.console().Bytes(), "b\r\n");
  EXPECT_EQ(platform::InPort8(0x3C8), 9);
  EXPECT_EQ(platform::InPort8(0x240), 0xFF);  // no card fitted
  // The binding is a plain pointer to a local, so it is cleared before a and b go out of scope.
  platform::BindMachine(nullptr);
}

TEST(PlatformSeam, ExitAndRunTimeErrorsUnwindWithTheirCodes) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("veska_platform_seam-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the three bytes are on disk
  // before the machine opens them. The name's case differs from the one opened below, which checks
  // that lookup ignores case.
  std::ofstream(dir / "Veska.Dll", std::ios::binary) << "abc";
  machine::Machine m(
      machine::MachineConfig{.dataDir = dir, .gusPresent = false, .heapLimitBytes = 1000});
  platform::BindMachine(&m);

  EXPECT_EQ(ExitCodeOf([] { platform::Exit(0); }), 0);
  EXPECT_EQ(ExitCodeOf([] { platform::Exit(1); }), 1);
  EXPECT_EQ(ExitCodeOf([] { platform::RuntimeError(2, "veska.ini"); }), 2);
  // A partial read of 4 bytes is content with the 3 there are, but FileRead insists on the full
  // count: from position 0 it still finds only 3 and exits with 100.
  EXPECT_EQ(ExitCodeOf([] {
              const platform::FileHandle f = platform::FileOpen("VESKA.dll");
              EXPECT_EQ(platform::FileSize(f), 3u);
              char buf[4];
              EXPECT_EQ(platform::FileReadSome(f, buf, 4), 3u);
              platform::FileSeek(f, 0);
              platform::FileRead(f, buf, 4);
            }),
            100);
  EXPECT_EQ(ExitCodeOf([] { platform::FileOpen("veska.wav"); }), 2);
  // One byte above the limit of 1000 set in the configuration.
  EXPECT_EQ(ExitCodeOf([] { platform::HeapTake(1001); }), 203);
  // The two plain exits print nothing, and file names appear in upper case however they were
  // passed.
  EXPECT_EQ(m.console().Bytes(),
            "Runtime error 2: file not found: VESKA.INI\r\n"
            "Runtime error 100: disk read error: VESKA.DLL\r\n"
            "Runtime error 2: file not found: VESKA.WAV\r\n"
            "Runtime error 203: heap overflow\r\n");
  platform::BindMachine(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(PlatformSeamDeathTest, CallsWithoutAMachineSayWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::BindMachine(nullptr);
  EXPECT_DEATH(platform::OutPort8(0x20, 0x20), "no machine is bound");
}

}  // namespace
