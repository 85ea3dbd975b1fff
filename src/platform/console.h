// The DOS console: bytes in code page 437, kept exactly.
#pragma once
#include <string_view>

namespace platform {

void ConsoleWrite(std::string_view text);
void ConsoleLineEnd();  // CR LF

}  // namespace platform
