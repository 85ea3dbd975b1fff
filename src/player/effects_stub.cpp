// Placeholder until the effect passes land; their owner deletes this file.
#include "player/effects.h"

namespace veska {

void RowEffects() {}
void TickEffects() {}

}  // namespace veska
