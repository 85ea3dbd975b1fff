// The machine the seam forwards to (platform sources only).
#pragma once
#include "machine/machine.h"

namespace platform {

// The bound machine; aborts with a message when none is bound.
machine::Machine& M();

}  // namespace platform
