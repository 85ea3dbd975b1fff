// The two effect passes: once per row on its first tick, and on every tick.
#pragma once

namespace veska {

void RowEffects();
void TickEffects();

}  // namespace veska
