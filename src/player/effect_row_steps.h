// The first-tick handling of the effect families that have more than a line or two to them.
// Each works on one channel whose effect, param and effectDelay the row pass has already set
// from the cell.
#pragma once
#include <cstdint>

namespace veska {

// Extended command (14): sub-command in the parameter's high nibble.
void RowExtendedCommand(uint8_t channel, uint8_t param);
// Called once per row before the channels: what the pattern loop did on the row so far.
void ResetRowPatternLoop();

// Portamento with fine and extra-fine forms: 17 slides down, 18 up.
void RowPortamentoWithFineForms(uint8_t channel, uint8_t effect, uint8_t param);

// Volume slide with fine forms (21).
void RowVolumeSlideWithFineForms(uint8_t channel, uint8_t param);

}  // namespace veska
