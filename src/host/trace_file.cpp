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
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
}

TraceFile::~TraceFile() {
  const bool failed = std::ferror(file_) != 0;
  if (std::fclose(file_) != 0 || failed) {
    std::fprintf(stderr, "veska: %s: the trace could not be written in full\n", path_.c_str());
  }
}

void TraceFile::Comment(std::string_view text) {
  std::fprintf(file_, "# %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace host
