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
  bool window = false;  // the window even with --screenshot
  // The span of the presentation written (captures) or shown (the window), in seconds of the
  // presentation: from start, for seconds or up to end (at most one of the two).
  std::optional<double> start;
  std::optional<double> seconds;
  std::optional<double> end;
  bool headless() const { return !window && (record || wav || !screenshots.empty()); }
};

// The channels a command line picks (--solo, --mute: 0-based, lists and ranges).
struct ChannelChoice {
  std::vector<int> solo;
  std::vector<int> mute;
};

enum class AudioFormat { kWav, kFlac };

struct RenderOptions {
  std::vector<std::filesystem::path> modules;
  std::optional<std::filesystem::path> output;     // .wav or .flac, or "-" for stdout
  std::optional<std::filesystem::path> outputDir;  // DIR/NAME.wav or .flac for each module
  std::optional<AudioFormat> format;               // otherwise from the output's name
  uint32_t rate = 48000;
  bool nativeRate = false;
  bool normalize = false;  // the gain that puts the peak at -1 dBFS, found by a first pass
  int loops = 0;
  std::optional<double> seconds;
  std::optional<double> fade;  // seconds of fade-out before the end
  int startOrder = 0;
  std::optional<std::filesystem::path> timeline;
  ChannelChoice channels;
};

struct PlayOptions {
  std::vector<std::filesystem::path> modules;
  int audioLatencyMs = 20;
  int startOrder = 0;
  ChannelChoice channels;
};

struct InfoOptions {
  std::vector<std::filesystem::path> modules;
  bool json = false;
};

}  // namespace host
