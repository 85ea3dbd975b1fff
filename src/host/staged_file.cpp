#include "host/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace host {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what, int error) {
  throw std::runtime_error(target.string() + ": " + what + ": " + std::strerror(error));
}

// The permissions a file created the ordinary way would get (mkstemp's are owner-only).
mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// /dev/null, /dev/stdout, /proc/self/fd/1: never renamed over, even where one of them is
// (wrongly) a plain file or a link to one.
bool IsSystemPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
  return !error && (full.rfind("/dev/", 0) == 0 || full.rfind("/proc/", 0) == 0);
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.empty()) throw std::runtime_error("an output file needs a name");
  if (target_ == "-") {
    inPlace_ = true;
    writePath_ = "/dev/stdout";
    descriptor_ = STDOUT_FILENO;
    return;
  }
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) Fail(target_, "cannot create file", EISDIR);
  if ((exists && !S_ISREG(existing.st_mode)) || IsSystemPath(target_)) {
    // A device, a pipe, /dev/stdout: nothing to replace, written as it is.
    inPlace_ = true;
    writePath_ = target_;
    descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor_ < 0) Fail(target_, "cannot open for writing", errno);
    return;
  }
  // Hidden, beside the target (a rename stays on one file system), and named after it.
  const std::filesystem::path folder = target_.parent_path();
  std::string hidden = ".";
  hidden.append(target_.filename().string()).append(".XXXXXX.part");
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
  descriptor_ = ::mkostemps(name.data(), 5, O_CLOEXEC);
  if (descriptor_ < 0) Fail(target_, "cannot create file", errno);
  writePath_ = name.data();
  pending_ = true;
  ::fchmod(descriptor_, CreationMode());
}

StagedFile::~StagedFile() {
  Discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      writePath_(std::move(other.writePath_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      inPlace_(other.inPlace_),
      pending_(std::exchange(other.pending_, false)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    writePath_ = std::move(other.writePath_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    inPlace_ = other.inPlace_;
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

int StagedFile::Release() {
  int error = 0;
  if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO && ::close(descriptor_) != 0) {
    error = errno;
  }
  descriptor_ = -1;
  return error;
}

void StagedFile::Commit() {
  // Some file systems report a failed write only here (NFS, a quota): no file is put in place.
  const int closeError = Release();
  if (closeError != 0) {
    Discard();
    Fail(target_, "write failed", closeError);
  }
  if (!pending_) return;
  if (::rename(writePath_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    Fail(target_, "cannot put the finished file in place", error);
  }
  pending_ = false;
}

void StagedFile::Discard() {
  Release();
  if (pending_) ::unlink(writePath_.c_str());
  pending_ = false;
}

void WriteAll(int descriptor, const void* bytes, std::size_t count,
              const std::filesystem::path& name) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(descriptor, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw std::runtime_error(name.string() +
                               ": write failed: " + std::strerror(n < 0 ? errno : EIO));
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

}  // namespace host
