#include "host/realtime_audio.h"

#include <algorithm>
#include <chrono>

#include "machine/program_exit.h"

namespace host {

namespace {
// The resampler hands out its output in blocks: a step that asks for just the missing frames
// can leave it holding them back, so every step asks for some more.
constexpr std::size_t kOvershootFrames = 128;
// A card that produces nothing would otherwise keep the device thread looping.
constexpr int kMaxAdvancesPerRequest = 64;
}  // namespace

RealtimeAudio::RealtimeAudio(machine::Machine& machine, uint32_t deviceRateHz,
                             uint32_t deviceBufferFrames)
    : machine_(machine),
      deviceRate_(deviceRateHz),
      deviceBufferFrames_(deviceBufferFrames),
      fifo_(deviceRateHz) {
  machine_.SetAudioSink(&fifo_);
}

RealtimeAudio::~RealtimeAudio() {
  machine_.SetAudioSink(nullptr);
}

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void RealtimeAudio::SetTiming(const Timing& timing) {
  timingVersion_.fetch_add(1);
  heard_.store(timing.heard);
  machineBefore_.store(timing.machineBefore);
  atNs_.store(timing.atNs);
  span_.store(timing.span);
  timingVersion_.fetch_add(1);
}

RealtimeAudio::Timing RealtimeAudio::ReadTiming() const {
  Timing timing;
  for (;;) {
    const uint64_t version = timingVersion_.load();
    timing.heard = heard_.load();
    timing.machineBefore = machineBefore_.load();
    timing.atNs = atNs_.load();
    timing.span = span_.load();
    if ((version & 1) == 0 && timingVersion_.load() == version) return timing;
  }
}

machine::Ticks RealtimeAudio::PlayedSince(const Timing& timing) {
  // A second at most (no request lasts longer), so that the product stays in range.
  const int64_t since = std::min<int64_t>(SteadyNs() - timing.atNs, 1'000'000'000);
  if (timing.span == 0 || since <= 0) return 0;
  const auto played = static_cast<machine::Ticks>(since) * machine::kTimerClockHz / 1'000'000'000;
  return std::min(played, timing.span);
}

machine::Ticks RealtimeAudio::HeardTime() const {
  const Timing timing = ReadTiming();
  return timing.heard + PlayedSince(timing);
}

machine::Ticks RealtimeAudio::FrameTime() const {
  const Timing timing = ReadTiming();
  return timing.machineBefore + timing.span + PlayedSince(timing);
}

std::optional<int> RealtimeAudio::ExitInInterrupt() const {
  if (!ended_.load()) return std::nullopt;
  return exitCode_.load();
}

void RealtimeAudio::Produce(std::size_t frameCount) {
  if (machine_.gf1() == nullptr) {
    // No card: time runs all the same, in silence; the exact fraction is carried over.
    silentRemainder_ += static_cast<uint64_t>(frameCount) * machine::kTimerClockHz;
    machine_.Advance(silentRemainder_ / deviceRate_);
    silentRemainder_ %= deviceRate_;
    return;
  }
  for (int i = 0; i < kMaxAdvancesPerRequest && fifo_.Available() < frameCount; ++i) {
    const std::size_t missing = frameCount - fifo_.Available() + kOvershootFrames;
    machine_.Advance(static_cast<machine::Ticks>(missing) * machine::kTimerClockHz / deviceRate_);
  }
}

void RealtimeAudio::Fill(int16_t* out, std::size_t frameCount) {
  const auto started = std::chrono::steady_clock::now();
  std::fill(out, out + frameCount * 2, int16_t{0});
  const machine::Ticks machineBefore = machine_.clock().Now();
  if (faded_.load() || ended_.load() || (paused_.load() && !fadeRequested_.load())) {
    // Time stands still: so do the heard time and the frames' stamps.
    const Timing last = ReadTiming();
    const machine::Ticks played = PlayedSince(last);
    SetTiming({last.heard + played, last.machineBefore + last.span + played, SteadyNs(), 0});
    return;
  }

  bool shortOfFrames = false;
  try {
    Produce(frameCount);
  } catch (const machine::ProgramExit& e) {
    exitCode_ = e.code();
    ended_ = true;
  } catch (...) {
    exitCode_ = 1;
    ended_ = true;
  }
  if (machine_.gf1() != nullptr) {
    const std::size_t got = fifo_.Take(out, frameCount);
    shortOfFrames = got < frameCount && !ended_.load();
  }
  if (fadeRequested_.load()) ApplyFade(out, frameCount);

  // The request just filled plays after what the device still holds.
  const machine::Ticks now = machine_.clock().Now();
  const uint64_t pending = frameCount + fifo_.Available() + deviceBufferFrames_;
  const machine::Ticks behind = pending * machine::kTimerClockHz / deviceRate_;
  SetTiming({now > behind ? now - behind : 0, machineBefore, SteadyNs(),
             static_cast<machine::Ticks>(frameCount) * machine::kTimerClockHz / deviceRate_});

  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const bool late = took > static_cast<double>(frameCount) / deviceRate_;
  if ((shortOfFrames || late) && counting_.load()) ++underruns_;
}

void RealtimeAudio::ApplyFade(int16_t* out, std::size_t frameCount) {
  if (!fading_) {
    fading_ = true;
    fadeLength_ = fadeRemaining_ = std::max(1, static_cast<int>(deviceRate_ / 50));
  }
  for (std::size_t i = 0; i < frameCount; ++i) {
    const int gain = fadeRemaining_ > 0 ? fadeRemaining_-- : 0;
    out[2 * i] = static_cast<int16_t>(out[2 * i] * gain / fadeLength_);
    out[2 * i + 1] = static_cast<int16_t>(out[2 * i + 1] * gain / fadeLength_);
  }
  if (fadeRemaining_ == 0) faded_ = true;
}

}  // namespace host
