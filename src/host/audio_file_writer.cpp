#include "host/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace host {

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

bool AudioFileWriter::IsAudioFileName(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".wav" || ext == ".flac";
}

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path, uint32_t rateHz,
                                 const std::filesystem::path& writePath)
    : path_(path) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rateHz);
  info.channels = 2;
  info.format =
      (LowerExtension(path) == ".flac" ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  file_ = sf_open((writePath.empty() ? path : writePath).c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    throw std::runtime_error(path.string() + ": cannot create audio file: " + sf_strerror(nullptr));
  }
}

AudioFileWriter::~AudioFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void AudioFileWriter::Write(const int16_t* frames, std::size_t frameCount) {
  if (file_ == nullptr || frameCount == 0) return;
  const sf_count_t written = sf_writef_short(file_, frames, static_cast<sf_count_t>(frameCount));
  if (written != static_cast<sf_count_t>(frameCount)) {
    throw std::runtime_error(path_.string() + ": write failed: " + sf_strerror(file_));
  }
  framesWritten_ += frameCount;
}

void AudioFileWriter::Close() {
  if (file_ == nullptr) return;
  // Closing writes the header's sizes: on a full disk that is where a WAV file fails.
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    throw std::runtime_error(path_.string() +
                             ": cannot finish the file: " + sf_error_number(closed));
  }
}

}  // namespace host
