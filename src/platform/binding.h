// Binding the platform seam to an emulated machine (host and tests only; the system never
// includes this).
#pragma once

namespace machine {
class Machine;
}

namespace platform {

// Every platform call forwards to the machine bound here. Bind before running the system.
void BindMachine(machine::Machine* machine);
machine::Machine* BoundMachine();

}  // namespace platform
