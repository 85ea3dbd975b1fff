// Text fields of a module's header (title, signature) as printable ASCII.
#pragma once
#include <cstring>
#include <string>

namespace host {

// Printable ASCII of a fixed-size text field, up to its first NUL; other bytes as blanks, and
// the blanks at the end dropped.
inline std::string HeaderText(const char* field, std::size_t size) {
  std::string text(field, strnlen(field, size));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace host
