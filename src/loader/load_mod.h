// The MOD loader and its steps.
#pragma once
#include <cstdint>

namespace veska {

void LoadMod(const char* path);

}  // namespace veska
