// The nine effect phases that follow the song position, and the clock they hand the effects.
#pragma once

namespace veska {

// effectTime := 255 + 4 * row, kept below 512 so that the plasma's table indexes stay in range.
void UpdateEffectTime();

// Runs phases 1 to 9 with the steps between them; returns after phase 9.
void RunPhaseScript();

}  // namespace veska
