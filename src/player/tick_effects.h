// The per-tick effect pass, on every tick of a row.
#pragma once

namespace veska {

void TickEffects();

}  // namespace veska
