// The nine effect phases that follow the song position, the steps between them, and the
// clock they hand the effects.
#include "presentation/phase_script.h"

#include "platform/frame.h"
#include "platform/port_io.h"
#include "player/player_state.h"
#include "presentation/display.h"
#include "presentation/pcx_loader.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

namespace {

// Each phase draws a frame, hands it to the platform, then looks at the song position, so it
// draws at least one frame even when its condition already holds. Equality, not "reached".
template <typename Frame, typename Done>
void RunPhase(Frame frame, Done done) {
  do {
    frame();
    platform::FrameDone();
  } while (!done());
}

auto OrderIs(uint8_t order) {
  return [order] { return orderPos == order; };
}

void ZoomIn() {
  effectTime = row;
  ZoomBlend(static_cast<uint16_t>(2 * effectTime));
}

void ZoomOut() {
  effectTime = static_cast<uint16_t>(63 - row);
  ZoomBlend(static_cast<uint16_t>(2 * effectTime));
}

void SetDacColourBlack(uint8_t colour) {
  platform::OutPort8(kDacWriteIndexPort, colour);
  for (int k = 0; k < 3; ++k) platform::OutPort8(kDacDataPort, 0);
}

}  // namespace

void UpdateEffectTime() {
  effectTime = static_cast<uint16_t>(255 + 4 * row);
  if (effectTime >= 512) effectTime = 256;
}

void RunPhaseScript() {
  RunPhase(ZoomIn, OrderIs(1));
  RunPhase(ZoomOut, OrderIs(2));

  SetVideoMode(kGraphicsMode);
  LoadPcx("veska.ini", pictureBuffer);
  RunPhase(ZoomIn, OrderIs(3));
  RunPhase(ZoomOut, OrderIs(4));

  // The first picture again, over the last frame; colour 255 turns black for the plasma.
  LoadPcx("veska.dll", pictureBuffer);
  SetDacColourBlack(255);
  effectTime = 255;
  RunPhase(
      [] {
        DrawPlasma();
        UpdateEffectTime();
      },
      OrderIs(7));
  RunPhase(
      [] {
        DrawPlasma();
        OverlayPicture();
        UpdateEffectTime();
      },
      OrderIs(9));
  RunPhase(
      [] {
        DrawMaskedPlasma(true);
        UpdateEffectTime();
      },
      OrderIs(11));
  RunPhase(
      [] {
        DrawMaskedPlasma(false);
        UpdateEffectTime();
      },
      OrderIs(13));
  RunPhase(MeltFrame, [] { return orderPos == 13 && row >= 60; });
}

}  // namespace veska
