// Writes 16-bit stereo audio to a WAV or FLAC file (chosen by the file's extension).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace host {

class AudioFileWriter {
 public:
  // Writes to writePath (a staged name; empty: path itself); messages name path. Throws
  // std::runtime_error naming the file when it cannot be created.
  AudioFileWriter(const std::filesystem::path& path, uint32_t rateHz,
                  const std::filesystem::path& writePath = {});
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  void Write(const int16_t* frames, std::size_t frameCount);
  // Flushes and closes; the file is complete after this. Throws when the last writes fail
  // (the destructor closes too, silently).
  void Close();
  uint64_t FramesWritten() const { return framesWritten_; }

  static bool IsAudioFileName(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  SNDFILE* file_ = nullptr;
  uint64_t framesWritten_ = 0;
};

}  // namespace host
