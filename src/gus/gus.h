// The Gravis UltraSound driver's whole surface, for its callers: detection, reset and shutdown
// (card_setup.h), voices and ramps (voices.h), card memory (card_memory.h) and the voice modes
// (gus_registers.h). Everything reaches the card through platform port I/O.
#pragma once

#include "gus/card_memory.h"
#include "gus/card_setup.h"
#include "gus/gus_registers.h"
#include "gus/voices.h"
