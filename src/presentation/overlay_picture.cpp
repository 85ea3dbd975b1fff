#include "platform/video.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

void OverlayPicture() {
  uint8_t* frame = platform::FrameMemory();
  const uint8_t* picture = pictureBuffer;
  // Colour 0 of the picture is transparent. Every byte is stored, the old one where the picture
  // is clear, so that the compiler can do sixteen at a time.
  for (uint16_t o = 0; o < kPictureBytes; ++o) {
    const uint8_t p = picture[o];
    frame[o] = p != 0 ? p : frame[o];
  }
}

}  // namespace veska
