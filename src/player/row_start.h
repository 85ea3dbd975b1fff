// Row start: the notes, instruments and volumes of each row, and the period-to-frequency rule.
#pragma once
#include <cstdint>

namespace veska {

// Called by PlayerTick on a row's first tick, after BeginRow and before RowEffects.
void StartRow();

// The card's frequency control value for a period at the current gusRateFactor:
// 586580935 div (period x (gusRateFactor div 4)). A quotient above 65535 (tiny periods, or
// period 0) gives 65535.
uint16_t PeriodToGusFrequency(uint32_t period);

}  // namespace veska
