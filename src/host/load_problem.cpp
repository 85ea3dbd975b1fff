/*
 * Works out a phrase for a failed load from the error codes and a fresh look at the file,
 * independently of the loader's state. FileProblem covers paths that cannot be opened as a file.
 * LoadProblem goes from the surest evidence to the weakest: the DOS error first, then the S3M
 * mark, then file length, and last the MOD signature.
 */
#include "host/load_problem.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "platform/dos_errors.h"

namespace host {

namespace {

// The smallest file each layout can be: the S3M header, the 31- and the 15-sample MOD header,
// as the loaders read them.
constexpr std::size_t kS3mHeaderBytes = sizeof(veska::S3mHeader);
constexpr std::size_t kModHeaderBytes = sizeof(veska::ModHeader);
constexpr std::size_t kOldModHeaderBytes = sizeof(veska::ModOldHeader);
constexpr std::size_t kModSignatureAt = offsetof(veska::ModHeader, signature);

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The channel count a MOD signature's digits name ("8CHN", "40CH"), 0 when it names none.
int SignatureDigits(const uint8_t* sig) {
  // "8CHN" gives 8 and "32CH" gives 3 * 10 + 2 = 32. The characters are tested as digits first, so
  // "M.K." falls through to 0.
  if (std::memcmp(sig + 1, "CHN", 3) == 0 && IsDigit(sig[0])) return sig[0] - '0';
  if (std::memcmp(sig + 2, "CH", 2) == 0 && IsDigit(sig[0]) && IsDigit(sig[1])) {
    return (sig[0] - '0') * 10 + (sig[1] - '0');
  }
  return 0;
}

}  // namespace

std::optional<std::string> FileProblem(const std::filesystem::path& module) {
  std::error_code error;
  // The error_code form reports a failed lookup through the status instead of throwing.
  const auto status = std::filesystem::status(module, error);
  if (!std::filesystem::exists(status)) return "no such file";
  if (std::filesystem::is_directory(status)) return "a folder, not a module file";
  std::ifstream in(module, std::ios::binary);
  if (!in) return std::string("cannot be read (") + std::strerror(errno) + ")";
  return std::nullopt;
}

std::string LoadProblem(const std::filesystem::path& module, std::optional<int> dosError,
                        int loadError) {
  std::ifstream in(module, std::ios::binary);
  std::vector<uint8_t> head(kModHeaderBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // Cut to what was really read, so head.size() below tells how much of a header the file holds; a
  // file that cannot be opened leaves it empty.
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::error_code error;
  const auto size = std::filesystem::file_size(module, error);
  // Names the file's full size, as head stops at one MOD header; the bytes read stand in when the
  // size cannot be had.
  const std::string at = "cut short at byte " + std::to_string(error ? head.size() : size);
  // The mark fills bytes 44 to 47, hence the 48 bytes needed before comparing.
  const bool s3m = head.size() >= 48 && std::memcmp(&head[44], "SCRM", 4) == 0;

  if (dosError == platform::kDosReadError) {
    // A file shorter than its smallest possible header is told apart from one whose header is
    // whole but whose data ends early.
    if (head.size() < (s3m ? kS3mHeaderBytes : kOldModHeaderBytes)) {
      return at + ": too short for a MOD or S3M module";
    }
    return at + ": the module's patterns or samples go on past the end of the file";
  }
  if (dosError == platform::kDosHeapOverflow)
    return "too large: its patterns and samples need more memory than there is";
  if (dosError) return "cannot be read (DOS error " + std::to_string(*dosError) + ")";

  if (s3m) {
    if (head.size() < kS3mHeaderBytes) return at + ": too short for an S3M header";
    if (loadError == 1) return "an S3M the player cannot play (format not supported)";
    return "a damaged S3M: its order list or pointers name more than the player can hold";
  }
  // Both length checks must come before the signature is read: past them head holds a whole
  // 31-sample header, so the four signature bytes exist.
  if (head.size() < kOldModHeaderBytes) return at + ": too short for a MOD or S3M module";
  if (head.size() < kModHeaderBytes) return at + ", or not a MOD or S3M module";
  const int digits = SignatureDigits(&head[kModSignatureAt]);
  // "40CH" gives 40 and is refused here by number, ahead of the general loadError message, which
  // would say that no count was named.
  if (digits > 32) {
    return "too many channels (" + std::to_string(digits) + "; the player takes 1 to 32)";
  }
  if (loadError == 1) return "a MOD the player cannot play (its signature names no channel count)";
  const uint8_t* sig = head.size() >= kModHeaderBytes ? &head[kModSignatureAt] : nullptr;
  // digits is 1 to 32 here when the signature names a count; the two fixed signatures carry no
  // digits and are matched by name.
  if (sig != nullptr &&
      (digits > 0 || std::memcmp(sig, "M.K.", 4) == 0 || std::memcmp(sig, "M!K!", 4) == 0)) {
    return "a damaged MOD: its order list names patterns past 127";
  }
  // Without a signature it knows, the loader reads a file as the 15-sample MOD, whose order
  // list then names patterns no MOD has.
  return "not a MOD or S3M module";
}

}  // namespace host
