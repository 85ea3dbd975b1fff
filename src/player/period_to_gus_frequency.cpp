#include "player/player_state.h"
#include "player/row_start.h"

namespace veska {

namespace {
constexpr uint32_t kFrequencyDividend = 586580935;
constexpr uint32_t kMaxFrequency = 65535;
}  // namespace

uint16_t PeriodToGusFrequency(uint32_t period) {
  // Wide product, so no period can wrap the divisor; a zero divisor or a quotient beyond 16
  // bits gives the highest frequency value rather than a wrong pitch.
  const uint64_t divisor = static_cast<uint64_t>(period) * (gusRateFactor / 4u);
  if (divisor == 0) return kMaxFrequency;
  const uint64_t quotient = kFrequencyDividend / divisor;
  return static_cast<uint16_t>(quotient > kMaxFrequency ? kMaxFrequency : quotient);
}

}  // namespace veska
