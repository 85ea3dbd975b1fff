// The audio side of veska render: card output gathered into large blocks, which a worker
// thread resamples (when the card's rate is not the file's) and writes while the machine goes
// on producing the next ones.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio_file_writer.h"
#include "host/resampler.h"

namespace host {

class RenderOutput {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  RenderOutput(const std::filesystem::path& path, uint32_t rateHz);
  ~RenderOutput();
  RenderOutput(const RenderOutput&) = delete;
  RenderOutput& operator=(const RenderOutput&) = delete;

  // Interleaved stereo at the card's current rate.
  void Write(const int16_t* frames, std::size_t count, uint32_t inputRateHz);
  // Waits for the worker, drains the resampler and completes the file; rethrows a failure of
  // the worker. Returns the frames written.
  uint64_t Finish();
  uint32_t Rate() const { return rate_; }

 private:
  struct Block {
    std::vector<int16_t> frames;
    uint32_t rate = 0;
  };
  static constexpr std::size_t kBlockFrames = 1 << 15;
  static constexpr std::size_t kQueuedBlocks = 4;

  void Hand();
  void Work();
  void Convert(const Block& block);

  AudioFileWriter writer_;
  const uint32_t rate_;
  Block filling_;
  // Worker side.
  std::unique_ptr<Resampler> resampler_;
  std::vector<int16_t> converted_;
  // Shared.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_;
  std::vector<std::vector<int16_t>> spare_;  // emptied block buffers, reused
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace host
