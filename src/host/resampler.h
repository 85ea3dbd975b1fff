// Streaming sample-rate conversion of 16-bit stereo with libsoxr. Rates are exact (the card's
// 617400 / N is seldom a whole number). The input rate may change between calls (the card's
// rate follows its active-voice count); the stretch before a change is drained first, so
// nothing is lost or duplicated. The left and right channels are converted at the same time on
// two threads (the caller's and one of the resampler's own), each by a converter of its own.
#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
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
  // One channel's converter and its samples in and out of the current call.
  struct Channel {
    soxr_t soxr = nullptr;
    std::vector<int16_t> in;
    std::vector<int16_t> out;
  };

  void Drain(std::vector<int16_t>& out);
  // Converts both channels' input (or, draining, what their filters hold) and appends the
  // frames to out.
  // Pieces of at least this many frames convert their right channel on the helper thread.
  static constexpr std::size_t kSharedFrames = 4096;
  void Run(bool draining, std::vector<int16_t>& out);
  void RunChannel(Channel& channel, bool draining) const;
  // RunChannel's failure, if any, held for the other thread's end.
  std::exception_ptr Caught(Channel& channel, bool draining) const;
  void Helper();

  double outputRate_;
  ResamplerQuality quality_;
  double inputRate_ = 0;
  std::array<Channel, 2> channels_;
  // The right channel's thread, started with the first converters.
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool helperBusy_ = false;  // the right channel's call is under way
  bool helperDraining_ = false;
  bool stopping_ = false;
  std::exception_ptr helperFailure_;
};

}  // namespace host
