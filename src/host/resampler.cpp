#include "host/resampler.h"

#include <soxr.h>

#include <stdexcept>
#include <string>

namespace host {

Resampler::Resampler(double outputRateHz, ResamplerQuality quality)
    : outputRate_(outputRateHz), quality_(quality) {}

Resampler::~Resampler() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::Run(const int16_t* frames, std::size_t frameCount, std::vector<int16_t>& out) {
  // Room for the converted input plus what the filter may release besides.
  const std::size_t room =
      static_cast<std::size_t>(static_cast<double>(frameCount) * outputRate_ / inputRate_) + 1024;
  std::size_t consumed = 0;
  while (true) {
    const std::size_t base = out.size();
    out.resize(base + room * 2);
    std::size_t used = 0;
    std::size_t produced = 0;
    soxr_error_t error = soxr_process(soxr_, frames == nullptr ? nullptr : frames + consumed * 2,
                                      frames == nullptr ? 0 : frameCount - consumed, &used,
                                      out.data() + base, room, &produced);
    if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
    out.resize(base + produced * 2);
    consumed += used;
    // Input fully taken and the output not full: nothing more to fetch for now.
    if ((frames == nullptr || consumed >= frameCount) && produced < room) break;
  }
}

void Resampler::Drain(std::vector<int16_t>& out) {
  if (soxr_ == nullptr) return;
  Run(nullptr, 0, out);
  soxr_delete(soxr_);
  soxr_ = nullptr;
}

void Resampler::Process(const int16_t* frames, std::size_t frameCount, double inputRateHz,
                        std::vector<int16_t>& out) {
  if (frameCount == 0) return;
  if (inputRateHz != inputRate_ || soxr_ == nullptr) {
    Drain(out);
    inputRate_ = inputRateHz;
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // soxr dithers 16-bit output with noise seeded from the clock; without it the same input
    // gives the same output.
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality =
        soxr_quality_spec(quality_ == ResamplerQuality::k16Bit ? SOXR_16_BITQ : SOXR_HQ, 0);
    soxr_ = soxr_create(inputRate_, outputRate_, 2, &error, &io, &quality, nullptr);
    if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
  }
  Run(frames, frameCount, out);
}

void Resampler::Flush(std::vector<int16_t>& out) {
  Drain(out);
}

}  // namespace host
