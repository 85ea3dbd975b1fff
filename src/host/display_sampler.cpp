/*
 * Turns frames that finish at irregular times into an even series of refreshes, and parses the
 * rate they follow. OnFrameDone first emits the refreshes and screenshots due before the new
 * frame, still showing the old one, and only then replaces it; Finish does the same up to the end.
 * Frames must arrive in time order, with Finish last.
 */
#include "host/display_sampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace host {

Rational ParseFrameRate(const std::string& text) {
  Rational r;
  const auto slash = text.find('/');
  try {
    if (slash != std::string::npos) {
      std::size_t a = 0;
      std::size_t b = 0;
      r.num = std::stoll(text.substr(0, slash), &a);
      r.den = std::stoll(text.substr(slash + 1), &b);
      // Both numbers must use up their whole side, so 60/1x is refused.
      if (a != slash || b != text.size() - slash - 1) throw std::invalid_argument(text);
    } else {
      std::size_t used = 0;
      const double value = std::stod(text, &used);
      if (used != text.size()) throw std::invalid_argument(text);
      // Keeps three decimals: 59.94 becomes 59940/1000.
      r.num = std::llround(value * 1000);
      r.den = 1000;
    }
  } catch (const std::logic_error&) {
    // std::stoll and std::stod throw invalid_argument or out_of_range, both logic errors, so each
    // failure gets this one message.
    throw std::invalid_argument("frame rate must be a number or a fraction such as 125875/1796");
  }
  if (r.num <= 0 || r.den <= 0 || r.num > 1000LL * r.den) {
    throw std::invalid_argument("frame rate must be between 0 and 1000 frames a second");
  }
  return r;
}

DisplaySampler::DisplaySampler(Rational refresh, FrameSink onRefresh, std::vector<Screenshot> shots,
                               ShotSink onShot)
    : refresh_(refresh),
      onRefresh_(std::move(onRefresh)),
      shots_(std::move(shots)),
      onShot_(std::move(onShot)) {
  // EmitUntil takes shots from the front, so they must be in time order; equal times keep the
  // order given.
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.seconds < b.seconds; });
}

machine::Ticks RefreshTime(const Rational& refresh, uint64_t k) {
  // Exact: k * clock * den / num (64 bits hold days of video at any rate up to 1000 Hz).
  return k * machine::kTimerClockHz * static_cast<uint64_t>(refresh.den) /
         static_cast<uint64_t>(refresh.num);
}

void DisplaySampler::EmitUntil(machine::Ticks t) {
  // Strictly before t: a refresh at the very moment a frame finishes shows the new frame.
  while (RefreshTime(refresh_, next_) < t) {
    if (onRefresh_) onRefresh_(current_);
    ++next_;
  }
  while (!shots_.empty() && static_cast<double>(shots_.front().seconds) * machine::kTimerClockHz <
                                static_cast<double>(t)) {
    if (onShot_) onShot_(shots_.front(), current_);
    shots_.erase(shots_.begin());
  }
}

void DisplaySampler::OnFrameDone(const machine::FrameCapture& frame) {
  EmitUntil(frame.time);
  current_ = frame;
  haveFrame_ = true;
}

void DisplaySampler::Finish(machine::Ticks end) {
  EmitUntil(end);
  // What EmitUntil left lies at or after the end.
  missed_ = shots_;
  shots_.clear();
}

}  // namespace host
