/*
 * Passes each frame boundary to the bound machine, aborting without one.
 */
#include "platform/frame.h"

#include "platform/bound_machine.h"

namespace platform {

void FrameDone() {
  M().FrameDone();
}

}  // namespace platform
