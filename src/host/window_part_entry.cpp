// The entry point of the window module (veska-window.so).
#include "host/loadable_parts.h"
#include "host/module_player.h"
#include "host/window_frontend.h"

extern "C" const host::PartEntry* veska_window_part() {
  static const host::WindowPart part{&host::RunWindow, &host::RunPlay};
  static const host::PartEntry entry{VESKA_VERSION, &part};
  return &entry;
}
