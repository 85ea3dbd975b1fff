// The DOS console: the exact bytes the program writes, in code page 437.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace machine {

class Console {
 public:
  void Write(std::string_view bytes);
  void LineEnd();  // CR LF

  // Everything written so far.
  std::string Bytes() const;
  // Sees each write as it happens (a terminal, a capture).
  void SetListener(std::function<void(std::string_view)> listener);

 private:
  mutable std::mutex lock_;
  std::string bytes_;
  std::function<void(std::string_view)> listener_;
};

// Code page 437 text as UTF-8 for a modern terminal (0xED is U+03C6). Control bytes below 0x20
// and 0x7F pass through unchanged, as a DOS console acts on them.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace machine
