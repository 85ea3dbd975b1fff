// The window and video support are modules beside the program: a program without them still
// renders and captures sound, and says which module is missing when a command needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/run_program.h"

namespace program_test {
namespace {

TEST(LoadableParts, ProgramWithoutModulesRendersAndNamesWhatIsMissing) {
  const auto dir = TempDir("lonely-program");
  const auto program = dir / "veska";
  std::filesystem::copy_file(VESKA_BINARY, program);
  const std::string module = VESKA_CORPUS_DIR "/modules/circuslinux-data_hiscreen.mod";

  const ProgramRun render = RunProgram(program, "render '" + module + "' -o out.wav", dir);
  EXPECT_EQ(render.code, 0) << render.err;
  EXPECT_GT(ReadSound(dir / "out.wav").Seconds(), 7.0);

  struct Case {
    std::string args;
    const char* moduleFile;
  };
  const Case cases[] = {{"--record out.mkv", "veska-video.so"},
                        {"play '" + module + "'", "veska-window.so"}};
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(program, c.args, dir);
    EXPECT_EQ(run.code, 1) << c.args;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.moduleFile), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(dir.string()), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace program_test
