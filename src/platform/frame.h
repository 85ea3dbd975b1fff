// The frame boundary: the presentation calls this once after every frame it draws.
#pragma once

namespace platform {

// Here the emulated CPU is charged the frame's time (headless), the display takes its copy of
// the frame memory and the palette, and a request to quit unwinds the main flow.
void FrameDone();

}  // namespace platform
