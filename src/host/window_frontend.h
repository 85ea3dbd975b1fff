// The presentation in an SDL2 window with sound, in real time. The audio device is the master
// clock: its callback advances the machine (and so runs the timer interrupt); the program's main
// flow runs on a thread of its own, paced to the frame rate; the display shows each finished
// frame when the sound of its moment plays.
#pragma once
#include "host/options.h"

namespace host {

// Returns the exit code: the program's own, 0 when the user quits.
int RunWindow(const MachineOptions& machineOptions, const DemoOptions& demo);

}  // namespace host
