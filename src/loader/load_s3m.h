// The S3M loader and its steps.
#pragma once
#include <cstdint>

namespace veska {

void LoadS3m(const char* path);

}  // namespace veska
