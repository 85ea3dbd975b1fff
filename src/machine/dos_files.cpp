/*
 * Maps DOS handles onto a fixed table of slots, each backed by a host FILE or by bytes in memory.
 * Opening resolves the name, takes the first free slot and returns its number; later calls on a
 * handle pass through Get, which checks it before the slot is touched. Failures do not return, so
 * the code after a check relies on it having held. The table has no lock of its own.
 */
#include "machine/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "machine/program_exit.h"
#include "platform/dos_errors.h"

namespace machine {
namespace {

// Folds ASCII letters only and ignores the locale; other bytes must match exactly.
char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameDosName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// A name that could reach outside the directory is never looked up.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  // Two dots in a row are refused anywhere, so "A..B" also counts as not found.
  return name.find("..") == std::string_view::npos;
}

}  // namespace

DosFiles::DosFiles(std::filesystem::path dataDir, std::span<const MemoryFile> memoryFiles,
                   Console& console)
    : dataDir_(std::move(dataDir)), memoryFiles_(memoryFiles), console_(console) {}

DosFiles::~DosFiles() {
  for (auto& f : open_) {
    // Only host files need closing; a slot in memory merely points at bytes it does not own.
    if (f.file != nullptr) std::fclose(f.file);
  }
}

void DosFiles::Fail(int code, std::string_view name) {
  RaiseRuntimeError(console_, code, name);
}

// The lowest free slot is reused: with handles 5 and 7 open, the next open gets 6. The slot stays
// free until the caller sets file or memory.
DosFiles::OpenFile& DosFiles::FreeSlot(std::string_view name) {
  auto slot =
      std::find_if(open_.begin(), open_.end(), [](const OpenFile& f) { return !f.IsOpen(); });
  if (slot == open_.end()) Fail(platform::kDosTooManyOpenFiles, name);
  return *slot;
}

// slot must be an element of open_, since its index comes from its address: the third slot gives 5
// + 2 = 7.
int16_t DosFiles::HandleOf(const OpenFile& slot) const {
  return static_cast<int16_t>(kFirstHandle + (&slot - open_.data()));
}

int16_t DosFiles::OpenInMemory(std::string_view wanted) {
  // An exact match first, else the first case-insensitive one, as for a directory.
  const MemoryFile* found = nullptr;
  for (const MemoryFile& f : memoryFiles_) {
    if (f.name == wanted) {
      found = &f;
      break;
    }
    // The search goes on after a loose match, because an exact one may follow: "Song.dat" picks
    // Song.dat even if SONG.DAT is listed before it.
    if (found == nullptr && SameDosName(f.name, wanted)) found = &f;
  }
  if (found == nullptr) Fail(platform::kDosFileNotFound, wanted);

  OpenFile& slot = FreeSlot(wanted);
  slot.memory = found;
  slot.position = 0;
  slot.size = static_cast<uint32_t>(std::min<std::size_t>(found->bytes.size(), UINT32_MAX));
  slot.name = std::string(wanted);
  return HandleOf(slot);
}

int16_t DosFiles::Open(const char* name) {
  const std::string_view wanted = name != nullptr ? name : "";
  if (!IsPlainName(wanted)) Fail(platform::kDosFileNotFound, wanted);
  // A given directory wins over the files in memory. With neither, the empty path fails the
  // directory test below and ends as path not found.
  if (dataDir_.empty() && !memoryFiles_.empty()) return OpenInMemory(wanted);

  std::error_code ec;
  if (!std::filesystem::is_directory(dataDir_, ec)) Fail(platform::kDosPathNotFound, wanted);

  // An exact match first, else the first case-insensitive one in name order (deterministic
  // when a host directory holds names DOS could not tell apart).
  std::optional<std::filesystem::path> found;
  const std::filesystem::path exact = dataDir_ / std::string(wanted);
  if (std::filesystem::exists(exact, ec)) {
    found = exact;
  } else {
    std::vector<std::filesystem::path> matches;
    // The error_code forms keep a host error from throwing; it ends the scan, and the matches
    // gathered so far still count.
    for (std::filesystem::directory_iterator it(dataDir_, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (SameDosName(it->path().filename().string(), wanted)) matches.push_back(it->path());
    }
    if (!matches.empty()) found = *std::min_element(matches.begin(), matches.end());
  }
  if (!found) Fail(platform::kDosFileNotFound, wanted);
  // A directory of that name does exist, so it is reported as access denied, not as file not
  // found.
  if (!std::filesystem::is_regular_file(*found, ec)) Fail(platform::kDosAccessDenied, wanted);

  // Taken before fopen, so a full table ends the program with no host file left open outside it.
  OpenFile& slot = FreeSlot(wanted);
  std::FILE* file = std::fopen(found->c_str(), "rb");
  if (file == nullptr)
    Fail(errno == ENOENT ? platform::kDosFileNotFound : platform::kDosAccessDenied, wanted);
  const auto bytes = std::filesystem::file_size(*found, ec);
  slot.file = file;
  // DOS sizes are 32-bit.
  slot.size = ec ? 0 : static_cast<uint32_t>(std::min<uintmax_t>(bytes, UINT32_MAX));
  slot.name = std::string(wanted);
  return HandleOf(slot);
}

DosFiles::OpenFile& DosFiles::Get(int16_t handle) {
  const int index = handle - kFirstHandle;
  // Handle 4 gives index -1 and handle 20 gives 15, both refused; the range tests must come before
  // the table is indexed.
  if (index < 0 || index >= kMaxOpen || !open_[index].IsOpen()) Fail(platform::kDosFileNotOpen, "");
  return open_[index];
}

uint32_t DosFiles::Size(int16_t handle) {
  return Get(handle).size;
}

void DosFiles::Seek(int16_t handle, uint32_t offset) {
  OpenFile& f = Get(handle);
  // Positions past the end are allowed; the next read then delivers nothing.
  if (f.memory != nullptr) {
    f.position = offset;
    return;
  }
  if (std::fseek(f.file, static_cast<long>(offset), SEEK_SET) != 0)
    Fail(platform::kDosReadError, f.name);
}

uint32_t DosFiles::Read(int16_t handle, void* buffer, uint32_t count) {
  OpenFile& f = Get(handle);
  // The handle is still checked for an empty read, but the buffer is not touched.
  if (count == 0) return 0;
  if (f.memory != nullptr) {
    // The comparison keeps the unsigned subtraction from wrapping once a seek has gone past the
    // end. With size 10, position 8 and count 5, 2 bytes arrive.
    const uint32_t got = f.position < f.size ? std::min(count, f.size - f.position) : 0;
    std::copy_n(f.memory->bytes.data() + f.position, got, static_cast<uint8_t*>(buffer));
    f.position += got;
    return got;
  }
  const std::size_t got = std::fread(buffer, 1, count, f.file);
  // A short count alone can just be the end of the file; the stream's error flag tells a failed
  // read apart.
  if (std::ferror(f.file)) Fail(platform::kDosReadError, f.name);
  return static_cast<uint32_t>(got);
}

void DosFiles::Close(int16_t handle) {
  OpenFile& f = Get(handle);
  if (f.file != nullptr) std::fclose(f.file);
  // Resetting both pointers frees the slot and keeps the destructor from closing the same FILE
  // again.
  f = OpenFile{};
}

// The reference points into the slot, so copy the name if it is needed after Close.
const std::string& DosFiles::Name(int16_t handle) {
  return Get(handle).name;
}

int DosFiles::OpenCount() const {
  return static_cast<int>(
      std::count_if(open_.begin(), open_.end(), [](const OpenFile& f) { return f.IsOpen(); }));
}

}  // namespace machine
