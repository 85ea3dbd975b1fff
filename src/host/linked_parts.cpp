// The parts linked into the same binary (tests, tools, benchmarks).
#include "host/loadable_parts.h"
#include "host/module_player.h"
#include "host/window_frontend.h"

namespace host {

const WindowPart& WindowParts() {
  static const WindowPart part{&RunWindow, &RunPlay};
  return part;
}

const VideoPart& VideoParts() {
  static const VideoPart part{&OpenVideoWriter};
  return part;
}

}  // namespace host
