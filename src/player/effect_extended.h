// Sub-commands of the extended command (effect 14), in the high nibble of its parameter.
#pragma once
#include <cstdint>

namespace veska {

enum ExtendedCommand : uint8_t {
  kExtFinePortaUp = 1,
  kExtFinePortaDown = 2,
  kExtVibratoWaveform = 4,
  kExtSetFinetune = 5,
  kExtPatternLoop = 6,
  kExtSetPan = 8,
  kExtRetrigger = 9,
  kExtFineVolumeUp = 10,
  kExtFineVolumeDown = 11,
  kExtNoteCut = 12,
  kExtNoteDelay = 13,
  kExtPatternDelay = 14,
};

}  // namespace veska
