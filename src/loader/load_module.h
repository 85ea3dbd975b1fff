// Loading a module: S3M or MOD, told apart by the four bytes at offset 44.
#pragma once
#include <cstdint>

namespace veska {

// 0 loaded, 1 format not supported, 2 read or data error.
extern uint16_t loadError;

void LoadModule(const char* path);

}  // namespace veska
