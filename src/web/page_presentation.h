// The presentation on the page: the system's own entry point on a fresh machine, run the way
// the headless capture runs it (each frame charged its time at the frame-done call), with the
// frames and the sound handed to the page.
#pragma once
#include <filesystem>

namespace web {

struct PresentationRun {
  std::filesystem::path dataDir;
  // Real time: each frame waits until the sound before it is nearly heard, so the speakers'
  // clock sets the pace. Fast: no waiting and no sound; the browser gets its turn about every
  // 16 ms of work, and the frame of that moment is shown.
  bool fast = false;
};

// Runs until the program ends or the page asks it to stop, then tells the page
// (PagePresentationEnded). Only one presentation or module session exists at a time.
void RunPresentation(const PresentationRun& run);

bool PresentationRunning();

}  // namespace web
