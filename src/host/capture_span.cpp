/*
 * Turns the requested start and end into timer ticks and, with video, moves both up to refresh
 * times. The constructor settles the tick and refresh bounds together; FirstSample and EndSample
 * derive sample bounds from those same ticks, so sound and picture share one start.
 */
#include "host/capture_span.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

machine::Ticks ToTicks(double seconds) {
  return static_cast<machine::Ticks>(std::llround(seconds * machine::kTimerClockHz));
}

// The first refresh at or after t: an estimate, then stepped to the exact one.
uint64_t RefreshAtOrAfter(const Rational& refresh, machine::Ticks t) {
  const long double estimate = static_cast<long double>(t) * refresh.num /
                               (static_cast<long double>(machine::kTimerClockHz) * refresh.den);
  // The cast rounds down and floating point may be a step off, so the two loops settle k against
  // the integer RefreshTime.
  uint64_t k = static_cast<uint64_t>(estimate);
  while (k > 0 && RefreshTime(refresh, k - 1) >= t) --k;
  while (RefreshTime(refresh, k) < t) ++k;
  return k;
}

// The first sample at rateHz at or after t (whole seconds apart, so nothing overflows).
uint64_t SampleAtOrAfter(machine::Ticks t, uint32_t rateHz) {
  const uint64_t wholeSeconds = t / machine::kTimerClockHz;
  const uint64_t rest = t % machine::kTimerClockHz;
  return wholeSeconds * rateHz +
         (rest * rateHz + machine::kTimerClockHz - 1) / machine::kTimerClockHz;
}

}  // namespace

CaptureSpan::CaptureSpan(const DemoOptions& demo, std::optional<Rational> refresh) {
  const double start = demo.start.value_or(0);
  start_ = ToTicks(start);
  if (demo.seconds) end_ = ToTicks(start + *demo.seconds);
  // A given end overrides a length, and one before the start gives an empty span, not a reversed
  // one.
  if (demo.end) end_ = ToTicks(std::max(*demo.end, start));
  if (!refresh) return;
  firstRefresh_ = RefreshAtOrAfter(*refresh, start_);
  start_ = RefreshTime(*refresh, firstRefresh_);
  if (end_) {
    // Exclusive bound: a start and end that round up to the same refresh hold no picture.
    endRefresh_ = RefreshAtOrAfter(*refresh, *end_);
    end_ = RefreshTime(*refresh, endRefresh_);
  }
}

uint64_t CaptureSpan::FirstSample(uint32_t rateHz) const {
  return SampleAtOrAfter(start_, rateHz);
}

uint64_t CaptureSpan::EndSample(uint32_t rateHz) const {
  return end_ ? SampleAtOrAfter(*end_, rateHz) : UINT64_MAX;
}

std::optional<machine::Ticks> CaptureSpan::StopAfter() const {
  if (!end_) return std::nullopt;
  return *end_ + machine::kTimerClockHz / 10;
}

}  // namespace host
