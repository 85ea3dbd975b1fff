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
  std::filesystem::path path;       // the file's name, in messages
  std::filesystem::path writePath;  // where it is written (a staged name); empty: path
  int width = 320;
  int height = 200;
  int frameRateNum = 125875;  // the display's refresh, 70.0863 Hz
  int frameRateDen = 1796;
  int sampleAspectNum = 5;  // mode 13h pixels are 5:6, for a 4:3 picture
  int sampleAspectDen = 6;
  uint32_t audioRateHz = 48000;
  int threads = 0;  // lossless encoder threads; 0: one a core (H.264's are fixed)
};

// A video file being written. Made by OpenVideoWriter (FFmpeg), which lives in the part of
// the program that is loaded only when a video file is asked for.
class VideoWriter {
 public:
  virtual ~VideoWriter() = default;

  virtual void WriteVideoFrame(const RgbImage& image) = 0;
  // The emulated display's frame, enlarged by a whole factor (the writer's size).
  virtual void WriteVideoFrame(const machine::FrameCapture& frame, int scale) = 0;
  virtual void WriteAudio(const int16_t* frames, std::size_t frameCount) = 0;
  // Flushes both encoders and writes the trailer; the file is complete after this. After any
  // failure (a write, an encoder) every further call throws and the file is left unfinished.
  virtual void Finish() = 0;

  virtual uint64_t VideoFrames() const = 0;
};

// Throws std::runtime_error naming the file on any failure.
std::unique_ptr<VideoWriter> OpenVideoWriter(const VideoWriterOptions& options);

}  // namespace host
