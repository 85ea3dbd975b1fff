// PeriodToNote: the nearest of the 60 MOD periods; ties go to the lower note.
#include "loader/load_mod.h"
#include "player/player_state.h"

namespace veska {

uint16_t PeriodToNote(uint16_t period) {
  uint16_t k = 1;
  while (k <= 59 && period < modPeriodTable[k - 1]) ++k;
  if (k > 59) return 60;
  if (period == modPeriodTable[k - 1] || k == 1) return k;
  const int above = modPeriodTable[k - 2] - period;
  const int below = period - modPeriodTable[k - 1];
  return above < below ? k - 1 : k;
}

}  // namespace veska
