// Loader dispatch: bytes 44..47 "SCRM" make an S3M file; everything else is tried as MOD.
#include "loader/load_module.h"

#include <cstring>

#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "platform/files.h"

namespace veska {

uint16_t loadError;

void LoadModule(const char* path) {
  char signature[4];
  const platform::FileHandle file = platform::FileOpen(path);
  platform::FileSeek(file, 44);
  platform::FileRead(file, signature, sizeof signature);
  platform::FileClose(file);
  if (std::memcmp(signature, "SCRM", 4) == 0) {
    LoadS3m(path);
  } else {
    LoadMod(path);
  }
}

}  // namespace veska
