// The note a run's summary line ends with when the card's output hit the 16-bit rails.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// "" when nothing clipped; otherwise "; 1234 samples clipped (0.0123 %): a negative --gain
// lowers the level", to end a summary line. samples: all output samples (left and right) the
// run produced.
std::string ClipNote(uint64_t clipped, uint64_t samples);

}  // namespace host
