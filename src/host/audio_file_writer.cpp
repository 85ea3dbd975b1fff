#include "host/audio_file_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/staged_file.h"
#include "host/wav_header.h"

namespace host {

AudioFileWriter::AudioFileWriter(int descriptor, const std::filesystem::path& name, bool flac,
                                 uint32_t rateHz)
    : path_(name) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rateHz);
  info.channels = 2;
  const bool seekable = ::lseek(descriptor, 0, SEEK_CUR) >= 0;
  if (!flac && !seekable) {
    // The library writes no WAV to a pipe (it would go back for the sizes): the header says
    // "to the end of the stream" instead, as streaming readers take it.
    streamDescriptor_ = descriptor;
    WriteStream(WavHeader(rateHz, std::nullopt).data(), 44);
    return;
  }
  info.format = (flac       ? SF_FORMAT_FLAC
                 : seekable ? SF_FORMAT_RF64
                            : SF_FORMAT_WAV) |
                SF_FORMAT_PCM_16;
  errno = 0;
  file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    throw std::runtime_error(name.string() + ": cannot write the audio file: " +
                             (errno != 0 ? std::strerror(errno) : sf_strerror(nullptr)));
  }
  if (!flac && seekable) {
    rf64Descriptor_ = descriptor;
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
}

AudioFileWriter::~AudioFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void AudioFileWriter::WriteStream(const void* bytes, std::size_t count) {
  WriteAll(streamDescriptor_, bytes, count, path_);
}

void AudioFileWriter::Write(const int16_t* frames, std::size_t frameCount) {
  if (streamDescriptor_ >= 0) {
    static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
    WriteStream(frames, frameCount * 4);
    framesWritten_ += frameCount;
    return;
  }
  if (file_ == nullptr || frameCount == 0) return;
  errno = 0;
  const sf_count_t written = sf_writef_short(file_, frames, static_cast<sf_count_t>(frameCount));
  if (written != static_cast<sf_count_t>(frameCount)) {
    // The system's reason (no space left, ...) says more than the library's, which for FLAC
    // speaks of its encoder.
    const int error = errno;
    throw std::runtime_error(path_.string() + ": write failed: " +
                             (error != 0 ? std::strerror(error) : sf_strerror(file_)));
  }
  framesWritten_ += frameCount;
}

void AudioFileWriter::Close() {
  if (file_ == nullptr) return;
  SNDFILE* file = file_;
  file_ = nullptr;
  // No fsync: like other tools that write audio files, this leaves the data to the system's
  // cache (a sync took longer than writing a long song's WAV). Write errors still show: each
  // write is checked, the header's at sf_close here, and the descriptor's close at Commit.
  errno = 0;
  const int error = sf_error(file);
  const int closed = sf_close(file);
  if (error != SF_ERR_NO_ERROR || closed != 0) {
    throw std::runtime_error(path_.string() + ": the end of the file could not be written" +
                             (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  }
  // The library goes back to a plain WAV header whenever the file fits one.
  rf64_ = rf64Descriptor_ >= 0 && ::lseek(rf64Descriptor_, 0, SEEK_END) > 0xFFFFFFFFll;
}

}  // namespace host
