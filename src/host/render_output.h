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
  // Where the frames go: an open descriptor (a staged file, standard output), named as name
  // in messages.
  struct Target {
    int descriptor;
    std::filesystem::path name;
    bool flac;
  };

  // Throws std::runtime_error naming the file when it cannot be written. Frames at rateHz go
  // into the file unchanged; its header carries the nearest whole rate. Without a target the
  // output is only measured, as a first pass that finds the level does; measurePeak keeps
  // the peak.
  RenderOutput(const std::optional<Target>& target, double rateHz, bool measurePeak);

  // Interleaved stereo at the card's current rate.
  void Write(const int16_t* frames, std::size_t count, double inputRateHz) {
    pipeline_.Write(frames, count, inputRateHz);
  }
  // Waits for the worker, drains the resampler and completes the file; rethrows a failure of
  // the worker or of the file's end. Returns the frames written.
  uint64_t Finish();
  double Rate() const { return pipeline_.OutputRate(); }
  bool Rf64() const { return writer_ && writer_->Rf64(); }
  // The largest magnitude among the output samples, 0..32768 (after Finish; 0 unless
  // measured).
  int Peak() const { return peak_; }

 private:
  void Take(const int16_t* frames, std::size_t count);

  std::optional<AudioFileWriter> writer_;
  uint64_t frames_ = 0;
  int peak_ = 0;
  bool measurePeak_;
  AudioPipeline pipeline_;
};

}  // namespace host
