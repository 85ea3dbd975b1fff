/*
 * Wraps a stdio stream whose writers need not check each call, because the stream's error flag
 * stays set until Flush or the destructor looks. reported_ keeps a failure thrown by Flush from
 * being printed again.
 */
#include "host/trace_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
}

TraceFile::TraceFile(const std::filesystem::path& path)
    : path_(path), buffer_(new char[kBufferBytes]), file_(std::fopen(path.c_str(), "w")) {
  if (file_ == nullptr) {
    throw std::runtime_error(path.string() + ": cannot create the trace file (" +
                             std::strerror(errno) + ")");
  }
  // buffer_ must outlive the stream; the destructor's body closes file_ before members are freed.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
}

TraceFile::~TraceFile() {
  // Read first, as file_ is invalid after fclose.
  const bool failed = std::ferror(file_) != 0;
  if ((std::fclose(file_) != 0 || failed) && !reported_) {
    std::fprintf(stderr, "veska: %s: the trace could not be written in full\n", path_.c_str());
  }
}

void TraceFile::Comment(std::string_view text) {
  std::fprintf(file_, "# %.*s\n", static_cast<int>(text.size()), text.data());
}

void TraceFile::Flush() {
  if (reported_) return;
  // Cleared so that the message cannot quote a stale, unrelated reason.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    reported_ = true;
    throw std::runtime_error(path_.string() + ": the trace could not be written in full" +
                             (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : ""));
  }
}

}  // namespace host
