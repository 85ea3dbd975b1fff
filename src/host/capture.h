// Deterministic headless capture of the presentation: video (.mkv, .mp4), audio alone (.wav,
// .flac) and screenshots, faster than real time; the same inputs give the same bytes.
#pragma once
#include "host/options.h"

namespace host {

// Returns the exit code (the program's own; 1 with a message for a file that cannot be written).
int RunCapture(const MachineOptions& machineOptions, const DemoOptions& demo);

}  // namespace host
