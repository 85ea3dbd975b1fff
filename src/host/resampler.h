// Streaming sample-rate conversion of 16-bit stereo with libsoxr. Rates are exact (the card's
// 617400 / N is seldom a whole number). The input rate may change between calls (the card's
// rate follows its active-voice count); the stretch before a change is drained first, so
// nothing is lost or duplicated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct soxr* soxr_t;

namespace host {

// k16Bit suits output that is written as 16-bit samples anyway and costs far less.
enum class ResamplerQuality { k16Bit, k20Bit };

class Resampler {
 public:
  explicit Resampler(double outputRateHz, ResamplerQuality quality = ResamplerQuality::k20Bit);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends the converted frames to out (interleaved stereo).
  void Process(const int16_t* frames, std::size_t frameCount, double inputRateHz,
               std::vector<int16_t>& out);
  // Drains what the filter still holds (end of stream).
  void Flush(std::vector<int16_t>& out);

  double OutputRate() const { return outputRate_; }

 private:
  void Drain(std::vector<int16_t>& out);
  void Run(const int16_t* frames, std::size_t frameCount, std::vector<int16_t>& out);

  double outputRate_;
  ResamplerQuality quality_;
  double inputRate_ = 0;
  soxr_t soxr_ = nullptr;
};

}  // namespace host
