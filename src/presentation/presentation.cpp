// The program's entry point: start-up, the phase script, shutdown and the exit text.
#include "presentation/presentation.h"

#include "gus/gus.h"
#include "loader/load_module.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/heap.h"
#include "player/player.h"
#include "presentation/pcx_loader.h"
#include "presentation/phase_script.h"
#include "presentation/tables.h"

namespace veska {

namespace {

// Code page 437: 0xED is the small phi.
constexpr const char* kTitleLine = "\xED veska - pictures, plasma and a tracker tune";
constexpr const char* kCreditsLine = "vx6/st3/dp2/mablot.";

void WriteLine(const char* text) {
  platform::ConsoleWrite(text);
  platform::ConsoleLineEnd();
}

}  // namespace

void PresentationMain() {
  FillStepTable();
  FillCentreTable();
  pictureBuffer = static_cast<uint8_t*>(platform::HeapTake(kPictureBytes));
  FillWaveTables();
  SetVideoMode(kGraphicsMode);
  LoadPcx("veska.dll", pictureBuffer);
  GusDetect();
  GusReset();
  PlayerInit();
  LoadModule("veska.wav");
  if (loadError != 0) {
    // Still in mode 13h; the timer interrupt is not installed yet, so nothing needs undoing.
    WriteLine("module load error!");
    platform::Exit(1);
  }
  PlayerStart();

  RunPhaseScript();

  SetVideoMode(kTextMode);
  platform::HeapReturn(pictureBuffer, kPictureBytes);
  pictureBuffer = nullptr;
  PlayerStop();
  PlayerUnload();
  GusShutdown();
  WriteLine(kTitleLine);
  platform::ConsoleLineEnd();
  WriteLine(kCreditsLine);
  platform::Exit(0);
}

}  // namespace veska
