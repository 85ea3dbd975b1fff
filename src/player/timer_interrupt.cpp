#include "gus/gus.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "player/player.h"
#include "player/timer_state.h"

namespace veska {

namespace {
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
}  // namespace

void TimerInterrupt() {
  GusRefreshVolumes();

  // The remainder carries over, so ticks of a fractional length in interrupts average out.
  tickCountdown = static_cast<uint16_t>(tickCountdown - kCountdownPerInterrupt);
  if (tickCountdown < kCountdownPerInterrupt) {
    PlayerTick();
    tickCountdown = static_cast<uint16_t>(tickCountdown + tickInterval);
  }

  platform::EnableInterrupts();

  // The accumulator overflows about 18.2 times a second at the playing divisor: that is when
  // the previous handler keeps the system clock going (and acknowledges the controller itself).
  const uint16_t before = chainAccumulator;
  chainAccumulator = static_cast<uint16_t>(before + timerDivisor);
  if (chainAccumulator < before && previousTimerHandler != nullptr) {
    platform::CallInterruptHandler(previousTimerHandler);
  } else {
    platform::OutPort8(kPicCommandPort, kEndOfInterrupt);
  }
}

}  // namespace veska
