// Writes the captured picture and sound to a video file with FFmpeg's libraries:
// .mkv = lossless FFV1 with FLAC, .mp4 = H.264 with AAC.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/rgb_image.h"
#include "machine/machine.h"

namespace host {

struct VideoWriterOptions {
  std::filesystem::path path;
  int width = 320;
  int height = 200;
  int frameRateNum = 125875;  // the display's refresh, 70.0863 Hz
  int frameRateDen = 1796;
  int sampleAspectNum = 5;  // mode 13h pixels are 5:6, for a 4:3 picture
  int sampleAspectDen = 6;
  uint32_t audioRateHz = 48000;
  int threads = 0;  // encoder threads; 0: one a core, at most 8
};

class VideoWriter {
 public:
  // Throws std::runtime_error naming the file on any failure.
  explicit VideoWriter(const VideoWriterOptions& options);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  void WriteVideoFrame(const RgbImage& image);
  // The emulated display's frame, enlarged by a whole factor (the writer's size).
  void WriteVideoFrame(const machine::FrameCapture& frame, int scale);
  void WriteAudio(const int16_t* frames, std::size_t frameCount);
  // Flushes both encoders and writes the trailer; the file is complete after this.
  void Finish();

  uint64_t VideoFrames() const;

  static bool IsVideoFileName(const std::filesystem::path& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
