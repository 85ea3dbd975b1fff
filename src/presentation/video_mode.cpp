/*
 * Passes the mode number on unchanged to the platform layer's BIOS call.
 */
#include "platform/video.h"
#include "presentation/pcx_loader.h"

namespace veska {

void SetVideoMode(uint8_t mode) {
  platform::BiosSetVideoMode(mode);
}

}  // namespace veska
