// The parts of veska that need large libraries: the window and the speakers (SDL2) and video
// files (FFmpeg). Linked into the program, they would make every run map some 150 libraries
// before main, 40 ms or more, which is most of a quick render; so the program carries them as
// modules beside itself and loads one only when a command needs it. Tools and benchmarks link
// them in directly; the test programs link neither and reach them through the built program.
#pragma once
#include <memory>

#include "host/options.h"
#include "host/video_writer.h"

namespace host {

struct WindowPart {
  int (*runWindow)(const MachineOptions& machineOptions, const DemoOptions& demo);
  int (*runPlay)(const MachineOptions& machineOptions, const PlayOptions& play);
};

struct VideoPart {
  std::unique_ptr<VideoWriter> (*openVideoWriter)(const VideoWriterOptions& options);
};

// Each throws std::runtime_error naming the module file when its part cannot be loaded.
const WindowPart& WindowParts();
const VideoPart& VideoParts();

// What a module hands over: its part, and the version it was built as, which must be the
// program's own.
struct PartEntry {
  const char* version;
  const void* part;
};

}  // namespace host
