#include "platform/video.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

void OverlayPicture() {
  uint8_t* frame = platform::FrameMemory();
  for (uint16_t o = 0; o < kPictureBytes; ++o) {
    // Colour 0 of the picture is transparent.
    if (pictureBuffer[o] != 0) frame[o] = pictureBuffer[o];
  }
}

}  // namespace veska
