/*
 * Turns two sample counts into the tail of a summary line, with the clipped share in percent.
 */
#include "host/clip_report.h"

#include <cstdio>

namespace host {

std::string ClipNote(uint64_t clipped, uint64_t samples) {
  if (clipped == 0) return "";
  char text[160];
  // With no samples the share is 0, avoiding a division by zero.
  const double percent = samples == 0 ? 0.0 : 100.0 * static_cast<double>(clipped) / samples;
  std::snprintf(text, sizeof text,
                "; %llu samples clipped (%.4g %%): a negative --gain lowers the level",
                static_cast<unsigned long long>(clipped), percent);
  return text;
}

}  // namespace host
