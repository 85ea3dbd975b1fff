#include "host/resampler.h"

#include <soxr.h>

#include <stdexcept>
#include <string>

namespace host {

Resampler::Resampler(double outputRateHz, ResamplerQuality quality)
    : outputRate_(outputRateHz), quality_(quality) {}

Resampler::~Resampler() {
  if (helper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    helper_.join();
  }
  for (Channel& channel : channels_) {
    if (channel.soxr != nullptr) soxr_delete(channel.soxr);
  }
}

void Resampler::Helper() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return helperBusy_ || stopping_; });
    if (stopping_) return;
    const bool draining = helperDraining_;
    lock.unlock();
    const std::exception_ptr failure = Caught(channels_[1], draining);
    lock.lock();
    helperFailure_ = failure;
    helperBusy_ = false;
    changed_.notify_all();
  }
}

void Resampler::RunChannel(Channel& channel, bool draining) const {
  const std::size_t frameCount = draining ? 0 : channel.in.size();
  // Room for the converted input plus what the filter may release besides.
  const std::size_t room =
      static_cast<std::size_t>(static_cast<double>(frameCount) * outputRate_ / inputRate_) + 1024;
  channel.out.clear();
  std::size_t consumed = 0;
  while (true) {
    const std::size_t base = channel.out.size();
    channel.out.resize(base + room);
    std::size_t used = 0;
    std::size_t produced = 0;
    soxr_error_t error =
        soxr_process(channel.soxr, draining ? nullptr : channel.in.data() + consumed,
                     frameCount - consumed, &used, channel.out.data() + base, room, &produced);
    if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
    channel.out.resize(base + produced);
    consumed += used;
    // Input fully taken and the output not full: nothing more to fetch for now.
    if (consumed >= frameCount && produced < room) break;
  }
}

std::exception_ptr Resampler::Caught(Channel& channel, bool draining) const {
  try {
    RunChannel(channel, draining);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void Resampler::Run(bool draining, std::vector<int16_t>& out) {
  // Handing a piece to the other thread and waiting for it costs tens of microseconds: the
  // small pieces a capture converts as they come (a timer tick's frames) go faster here.
  if (draining || channels_[1].in.size() < kSharedFrames) {
    RunChannel(channels_[0], draining);
    RunChannel(channels_[1], draining);
  } else {
    {
      std::lock_guard lock(mutex_);
      helperBusy_ = true;
      helperDraining_ = draining;
    }
    if (!helper_.joinable()) helper_ = std::thread([this] { Helper(); });
    changed_.notify_all();
    std::exception_ptr failure = Caught(channels_[0], draining);
    // The right channel's buffers stay in use until its thread is done, whatever happened here.
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !helperBusy_; });
      if (!failure) failure = helperFailure_;
    }
    if (failure) std::rethrow_exception(failure);
  }
  const std::vector<int16_t>& left = channels_[0].out;
  const std::vector<int16_t>& right = channels_[1].out;
  // The two converters are the same filter fed the same lengths.
  if (left.size() != right.size()) throw std::logic_error("resampler: the channels came apart");
  const std::size_t base = out.size();
  out.resize(base + 2 * left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    out[base + 2 * i] = left[i];
    out[base + 2 * i + 1] = right[i];
  }
}

void Resampler::Drain(std::vector<int16_t>& out) {
  if (channels_[0].soxr == nullptr) return;
  Run(/*draining=*/true, out);
  for (Channel& channel : channels_) {
    soxr_delete(channel.soxr);
    channel.soxr = nullptr;
  }
}

void Resampler::Process(const int16_t* frames, std::size_t frameCount, double inputRateHz,
                        std::vector<int16_t>& out) {
  if (frameCount == 0) return;
  if (inputRateHz != inputRate_ || channels_[0].soxr == nullptr) {
    Drain(out);
    inputRate_ = inputRateHz;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // soxr dithers 16-bit output with noise seeded from the clock; without it the same input
    // gives the same output.
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality =
        soxr_quality_spec(quality_ == ResamplerQuality::k16Bit ? SOXR_16_BITQ : SOXR_HQ, 0);
    for (Channel& channel : channels_) {
      soxr_error_t error = nullptr;
      channel.soxr = soxr_create(inputRate_, outputRate_, 1, &error, &io, &quality, nullptr);
      if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
    }
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<int16_t>& in = channels_[c].in;
    in.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) in[i] = frames[2 * i + c];
  }
  Run(/*draining=*/false, out);
}

void Resampler::Flush(std::vector<int16_t>& out) {
  Drain(out);
}

}  // namespace host
