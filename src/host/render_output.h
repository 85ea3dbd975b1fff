// The audio side of veska render: card output resampled (when the card's rate is not the
// file's) and written on a thread of its own while the machine goes on producing more.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "host/audio_file_writer.h"
#include "host/audio_pipeline.h"

namespace host {

class RenderOutput {
 public:
  // Writes to an open descriptor (a staged file, standard output), named as name in
  // messages. Throws std::runtime_error naming the file when it cannot be written.
  RenderOutput(int descriptor, const std::filesystem::path& name, bool flac, uint32_t rateHz);

  // Interleaved stereo at the card's current rate.
  void Write(const int16_t* frames, std::size_t count, uint32_t inputRateHz) {
    pipeline_.Write(frames, count, inputRateHz);
  }
  // Waits for the worker, drains the resampler and completes the file; rethrows a failure of
  // the worker or of the file's end. Returns the frames written.
  uint64_t Finish();
  uint32_t Rate() const { return pipeline_.OutputRate(); }
  bool Rf64() const { return writer_.Rf64(); }

 private:
  AudioFileWriter writer_;
  AudioPipeline pipeline_;
};

}  // namespace host
