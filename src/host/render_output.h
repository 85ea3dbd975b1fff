// The audio side of veska render: card output resampled (when the card's rate is not the
// file's) and written on a thread of its own while the machine goes on producing more.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/audio_file_writer.h"
#include "host/audio_pipeline.h"

namespace host {

class RenderOutput {
 public:
  // Throws std::runtime_error naming the file when it cannot be created. Frames at rateHz go
  // into the file unchanged; its header carries the nearest whole rate. Without a path the
  // output is only measured (its peak), as a first pass that finds the level does.
  RenderOutput(const std::optional<std::filesystem::path>& path, double rateHz);

  // Interleaved stereo at the card's current rate.
  void Write(const int16_t* frames, std::size_t count, double inputRateHz) {
    pipeline_.Write(frames, count, inputRateHz);
  }
  // Waits for the worker, drains the resampler and completes the file; rethrows a failure of
  // the worker. Returns the frames written.
  uint64_t Finish();
  double Rate() const { return pipeline_.OutputRate(); }
  // The largest magnitude among the output samples, 0..32768 (after Finish).
  int Peak() const { return peak_; }

 private:
  void Take(const int16_t* frames, std::size_t count);

  std::optional<AudioFileWriter> writer_;
  uint64_t frames_ = 0;
  int peak_ = 0;
  AudioPipeline pipeline_;
};

}  // namespace host
