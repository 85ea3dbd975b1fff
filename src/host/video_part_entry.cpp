// The entry point of the video module (veska-video.so).
#include "host/loadable_parts.h"

extern "C" const host::PartEntry* veska_video_part() {
  static const host::VideoPart part{&host::OpenVideoWriter};
  static const host::PartEntry entry{VESKA_VERSION, &part};
  return &entry;
}
