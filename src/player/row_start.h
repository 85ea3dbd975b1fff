// Row start: the notes, instruments and volumes of each row, and the period-to-frequency rule.
#pragma once
#include <cstdint>

namespace veska {

void StartRow();
uint16_t PeriodToGusFrequency(uint16_t period);

}  // namespace veska
