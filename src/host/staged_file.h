// An output file that appears under its name only once it is complete: written under a
// temporary name beside it and renamed over it at the end, so a run that fails leaves no
// half-written file and an existing file of that name as it was.
//
// Use: StagedFile out(path); open out.WritePath() (or write to out.Descriptor()) with any
// writer; when the writer has closed the file, out.Commit(). Destroying an uncommitted
// StagedFile (a failure, an exception) removes the temporary file. Targets that are not
// regular files are written in place: "-" (standard output: Descriptor() is 1, WritePath()
// "/dev/stdout"), existing devices or pipes, and anything under /dev/ or /proc/ (/dev/null).
#pragma once
#include <cstddef>
#include <filesystem>

namespace host {

class StagedFile {
 public:
  // Creates the temporary file; throws std::runtime_error naming the target and the reason
  // (no such folder, no permission, the target is a folder, ...).
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::filesystem::path& Target() const { return target_; }
  // Where the writer writes: the temporary file, or the target itself when written in place.
  const std::filesystem::path& WritePath() const { return writePath_; }
  // An open descriptor on WritePath(), owned by this object until Commit (for writers that
  // take one); -1 after Commit or Discard.
  int Descriptor() const { return descriptor_; }
  // Standard output or a device written in place, not renamed at the end.
  bool InPlace() const { return inPlace_; }

  // Closes the descriptor and renames the finished file to its target (replacing a file of
  // that name); throws std::runtime_error naming the target when either fails, leaving the
  // target as it was.
  void Commit();
  // Removes the temporary file now; the target stays as it was.
  void Discard();

 private:
  // Closes the descriptor; returns close's errno, or 0.
  int Release();
  std::filesystem::path target_;
  std::filesystem::path writePath_;
  int descriptor_ = -1;
  bool inPlace_ = false;
  bool pending_ = false;  // a temporary file that is neither committed nor removed
};

// Writes all count bytes to descriptor, going on after interruptions; throws
// std::runtime_error naming name and the reason when a write fails.
void WriteAll(int descriptor, const void* bytes, std::size_t count,
              const std::filesystem::path& name);

}  // namespace host
