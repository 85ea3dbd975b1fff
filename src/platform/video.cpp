/*
 * Forwards mode changes and frame memory access to the bound machine.
 */
#include "platform/video.h"

#include "machine/vga.h"
#include "platform/bound_machine.h"

namespace platform {

// The size is declared on both sides; a mismatch stops the build.
static_assert(kFrameMemoryBytes == machine::kFrameMemoryBytes);

void BiosSetVideoMode(uint8_t mode) {
  M().SetVideoMode(mode);
}

uint8_t* FrameMemory() {
  return M().vga().FrameMemory();
}

}  // namespace platform
