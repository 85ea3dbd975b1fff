/*
 * Runs a program through the shell in a test's folder and turns what it leaves behind into values
 * to assert on. Output goes to files in that folder and is read back after the process ends, so a
 * later run in the same folder overwrites it. The sound and picture readers record a test failure
 * and return an empty result instead of throwing, and their measures give 0 for that. Script
 * timings come from playing the song in-process, once per test process.
 */
#include "program/run_program.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "host/module_session.h"

namespace program_test {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramRun RunProgram(const std::filesystem::path& program, const std::string& args,
                      const std::filesystem::path& dir, const std::string& prefix) {
  // The redirections belong to the program alone, after the cd: if the cd fails, nothing runs. A
  // relative program path is looked up from dir. Prefix and args stay unquoted, so the shell
  // splits them into words.
  const std::string command = "cd '" + dir.string() + "' && " + prefix + " '" + program.string() +
                              "' " + args + " > stdout.bin 2> stderr.txt < /dev/null";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(dir / "stdout.bin");
  run.err = ReadBytes(dir / "stderr.txt");
  return run;
}

ProgramRun RunVeska(const std::string& args, const std::filesystem::path& dir,
                    const std::string& prefix) {
  return RunProgram(VESKA_BINARY, args, dir, prefix);
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

double Sound::Rms(double from, double to) const {
  // Seconds become whole frames before the channel factor, so the window starts on a frame
  // boundary: 0.5 s at 44100 Hz stereo gives frame 22050, sample 44100. Clamping to 0 comes first
  // because converting a negative double to an unsigned type is undefined.
  const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate) * channels;
  const auto last =
      std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate) * channels);
  if (last <= first) return 0;
  double sum = 0;
  for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(last - first));
}

Sound ReadSound(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Sound sound;
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return sound;
  }
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  sound.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_short(file, sound.samples.data(), info.frames);
  sf_close(file);
  return sound;
}

double Picture::LitShare() const {
  std::size_t lit = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
  return rgb.empty() ? 0 : double(lit) / double(rgb.size() / 3);
}

Picture ReadPng(const std::filesystem::path& path) {
  png_image image{};
  // libpng needs the version set and the rest zeroed before the read begins.
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << path << ": " << image.message;
    return picture;
  }
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
    picture.rgb.clear();
  }
  return picture;
}

double ScriptTimes::Inside(int i) const {
  const double from = phaseStarts[static_cast<std::size_t>(i)];
  const double to = i + 1 < static_cast<int>(phaseStarts.size())
                        ? phaseStarts[static_cast<std::size_t>(i) + 1]
                        : end;
  // Sixty percent of the way through: a phase from 10 s to 20 s gives 16 s.
  return from + (to - from) * 0.6;
}

const ScriptTimes& BundledScript() {
  static const ScriptTimes times = [] {
    // The song alone, on a machine without a card: the same timing, no sound.
    ScriptTimes t;
    host::ModuleSession session(host::MachineOptions{},
                                std::filesystem::path(VESKA_SOURCE_DIR) / "assets" / "veska.wav",
                                /*withCard=*/false);
    const int phaseOrders[] = {1, 2, 3, 4, 7, 9, 11, 13};
    t.phaseStarts.push_back(0);
    std::optional<machine::Ticks> end;
    std::size_t next = 0;
    session.Start([&](const host::RowStart& r) {
      // Orders are matched in sequence, and next moves on at the first hit, so later rows of the
      // same order add nothing.
      if (next < std::size(phaseOrders) && r.order == phaseOrders[next]) {
        t.phaseStarts.push_back(double(r.time) / machine::kTimerClockHz);
        ++next;
      }
      if (!end && r.order == 13 && r.row >= 60) end = r.time;
    });
    // Steps of about 10 ms, capped near 600 s of song time; if row 60 of order 13 is not reached
    // by then, end stays 0.
    for (int step = 0; !end && step < 60000; ++step) session.Advance(machine::kTimerClockHz / 100);
    t.end = end ? double(*end) / machine::kTimerClockHz : 0;
    return t;
  }();
  return times;
}

std::string Probe(const std::filesystem::path& file, const std::string& entries) {
  const auto dir = file.parent_path();
  const std::string command = "ffprobe -v error -of default=noprint_wrappers=1 -show_entries " +
                              entries + " '" + file.string() + "' > '" +
                              (dir / "probe.txt").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadBytes(dir / "probe.txt");
}

double ProbedDuration(const std::string& probe) {
  const auto at = probe.find("duration=");
  return at == std::string::npos ? 0 : std::stod(probe.substr(at + 9));
}

std::filesystem::path TempDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("veska-program-" + name + "-" + std::to_string(::getpid()));
  // Clears leftovers, so a second call with the same name in one process empties the first folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace program_test
