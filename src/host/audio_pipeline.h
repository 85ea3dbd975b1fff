// The way from the card's output to the writers: blocks of card output (at whatever rate the
// card runs) resampled to one output rate, with stretches of silence in between, handed in
// order to a consumer. With a thread of its own it gathers the card's output into large blocks
// and resamples and hands them over while the machine goes on producing the next ones;
// without, each piece goes through at once on the caller's thread (for consumers that must
// stay on that thread).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/resampler.h"

namespace host {

class AudioPipeline {
 public:
  // Interleaved stereo frames at the output rate.
  using Consumer = std::function<void(const int16_t* frames, std::size_t count)>;

  AudioPipeline(double outputRateHz, Consumer consumer, bool ownThread);
  ~AudioPipeline();
  AudioPipeline(const AudioPipeline&) = delete;
  AudioPipeline& operator=(const AudioPipeline&) = delete;

  // Card output, interleaved stereo at inputRateHz. With a thread of its own, rethrows a
  // failure of the consumer as soon as it is seen (at the next block handed over).
  void Write(const int16_t* frames, std::size_t count, double inputRateHz);
  // Silence at the output rate, after everything written before has left the resampler.
  void WriteSilence(std::size_t count);
  // Drains the resampler and waits until the consumer has everything; rethrows a failure of
  // the resampler or the consumer.
  void Finish();

  double OutputRate() const { return outputRate_; }

 private:
  // Card output at a rate, or (rate 0) silence of `silence` frames.
  struct Piece {
    std::vector<int16_t> frames;
    double rate = 0;
    std::size_t silence = 0;
  };
  // Each block handed over wakes the thread, which costs the machine's side a system call (on
  // a busy or virtual machine, tens of microseconds): blocks of about 3 s of sound keep that
  // to a handful per minute of song while the last block, converted after the machine is
  // done, stays short.
  static constexpr std::size_t kBlockFrames = 1 << 17;
  static constexpr std::size_t kQueuedPieces = 4;

  void Hand();
  void Work();
  void Convert(const int16_t* frames, std::size_t count, double rate);
  void ConvertSilence(std::size_t count);
  void Drain();

  const double outputRate_;
  const Consumer consumer_;
  Piece filling_;
  // Converting side.
  std::unique_ptr<Resampler> resampler_;
  std::vector<int16_t> converted_;
  // Shared with the thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;
  std::vector<std::vector<int16_t>> spare_;  // emptied block buffers, reused
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace host
