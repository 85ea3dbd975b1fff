// Everything the command line can say, per command.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Settings of the emulated PC, shared by every command.
struct MachineOptions {
  int fps = 70;  // frames a second that the emulated CPU draws
  bool gusPresent = true;
  uint16_t gusPort = 0x240;
  uint32_t gusMemoryKb = 1024;
  double gainDb = 0;   // the card's output level against its default
  bool analog = true;  // the analog stage of the card's line output
  std::optional<std::filesystem::path> tracePorts;
  std::optional<std::filesystem::path> traceTicks;
  // Set by the real-time frontends: the machine is advanced on the audio thread.
  bool realTime = false;
};

struct Screenshot {
  double seconds = 0;
  std::filesystem::path path;
};

struct DemoOptions {
  std::filesystem::path dataDir;                // empty: the files built into the program
  std::optional<std::filesystem::path> record;  // .mkv or .mp4
  std::optional<std::filesystem::path> wav;     // .wav or .flac
  std::vector<Screenshot> screenshots;
  std::optional<std::string> videoFps;  // "125875/1796", "60", "59.94"
  int scale = 1;
  int threads = 0;  // video encoder threads, 0: automatic
  uint32_t audioRate = 48000;
  int audioLatencyMs = 20;
  bool fullscreen = false;
  bool window = false;              // the window even with --screenshot
  std::optional<double> quitAfter;  // window: seconds of the presentation, then quit
  bool headless() const { return !window && (record || wav || !screenshots.empty()); }
};

struct RenderOptions {
  std::filesystem::path module;
  std::filesystem::path output;  // .wav or .flac
  uint32_t rate = 48000;
  bool nativeRate = false;
  bool normalize = false;  // the gain that puts the peak at -1 dBFS, found by a first pass
  int loops = 0;
  std::optional<double> seconds;
  std::optional<std::filesystem::path> timeline;
  std::vector<int> solo;
  std::vector<int> mute;
};

struct PlayOptions {
  std::filesystem::path module;
  int audioLatencyMs = 20;
  std::vector<int> solo;
  std::vector<int> mute;
};

struct InfoOptions {
  std::filesystem::path module;
};

}  // namespace host
