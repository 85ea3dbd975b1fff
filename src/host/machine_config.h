// The emulated PC a command asks for: the machine configuration made from the command line's
// machine options, in one place for every frontend.
#pragma once
#include "host/options.h"
#include "machine/machine.h"

namespace host {

// The card (fitted or not, base port, memory, output level, analog stage) as the options say.
// The DOS directory and whether one thread runs the machine are the caller's: they depend on
// the command and the frontend.
machine::MachineConfig MachineConfigFrom(const MachineOptions& options);

}  // namespace host
