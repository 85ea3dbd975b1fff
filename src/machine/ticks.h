// Virtual time: ticks of the 8253's 1193182 Hz input clock.
#pragma once
#include <cstdint>

namespace machine {

using Ticks = uint64_t;
constexpr uint32_t kTimerClockHz = 1193182;

}  // namespace machine
