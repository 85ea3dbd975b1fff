// The presentation's captured sound at the level asked for: --gain scales it, and a capture
// whose sound reached the rails says so in its summary line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "program/run_program.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;

TEST(CaptureLevel, GainScalesTheSoundAndClippingIsReported) {
  const fs::path dir =
      fs::temp_directory_path() / ("veska_capture_level_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const ProgramRun normal = RunVeska("--wav normal.wav --start 2 --seconds 2", dir);
  ASSERT_EQ(normal.code, 0) << normal.err;
  EXPECT_EQ(normal.err.find("clipped"), std::string::npos) << normal.err;
  const ProgramRun quiet = RunVeska("--wav quiet.wav --start 2 --seconds 2 --gain -12", dir);
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  const double normalRms = ReadSound(dir / "normal.wav").Rms(0, 2);
  const double quietRms = ReadSound(dir / "quiet.wav").Rms(0, 2);
  ASSERT_GT(normalRms, 100);
  EXPECT_NEAR(20 * std::log10(quietRms / normalRms), -12.0, 0.05);

  const ProgramRun loud = RunVeska("--wav loud.wav --start 2 --seconds 2 --gain 30", dir);
  ASSERT_EQ(loud.code, 0) << loud.err;
  EXPECT_NE(loud.err.find("loud.wav"), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find(" samples clipped ("), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("a negative --gain lowers the level"), std::string::npos) << loud.err;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace program_test
