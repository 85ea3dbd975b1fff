// The output file of a trace: created at once (so a bad path fails before anything runs),
// fully buffered, and checked for write errors when it is closed.
#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace host {

class TraceFile {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  explicit TraceFile(const std::filesystem::path& path);
  // Reports on stderr, naming the file, when not everything could be written.
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  std::FILE* get() const { return file_; }
  // A line starting with '#', which readers of either trace skip.
  void Comment(std::string_view text);
  // Writes out what is buffered; throws std::runtime_error naming the file when anything so
  // far could not be written (the destructor then stays quiet about it).
  void Flush();

 private:
  std::filesystem::path path_;
  std::unique_ptr<char[]> buffer_;
  std::FILE* file_;
  bool reported_ = false;
};

}  // namespace host
