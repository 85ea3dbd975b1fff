// Writes 16-bit stereo audio to an open file as WAV (RF64 past 4 GiB) or FLAC.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace host {

class AudioFileWriter {
 public:
  // Writes to an open descriptor (left open), named as name in messages. A WAV is written as
  // RF64 when it grows past what a WAV header can count (4 GiB), and stays a plain WAV
  // otherwise; a descriptor that cannot seek (a pipe) gets a header that reads to its end.
  AudioFileWriter(int descriptor, const std::filesystem::path& name, bool flac, uint32_t rateHz);
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  void Write(const int16_t* frames, std::size_t frameCount);
  // Flushes and closes; the file is complete after this (the destructor closes too). Throws
  // std::runtime_error naming the file when the end could not be written.
  void Close();
  uint64_t FramesWritten() const { return framesWritten_; }
  // The WAV became an RF64 file (more than 4 GiB of sound).
  bool Rf64() const { return rf64_; }  // known once closed

 private:
  std::filesystem::path path_;
  SNDFILE* file_ = nullptr;
  void WriteStream(const void* bytes, std::size_t count);

  uint64_t framesWritten_ = 0;
  int rf64Descriptor_ = -1;  // a WAV that may become RF64
  bool rf64_ = false;
  int streamDescriptor_ = -1;  // a WAV to a pipe, written here without the library
};

}  // namespace host
