// Single key presses from a terminal, without echo, restored on every way out.
#pragma once
#include <termios.h>

namespace host {

enum class Key { kNone, kSpace, kQuit, kLeft, kRight, kOther };

class TerminalKeys {
 public:
  TerminalKeys();  // raw mode when stdin is a terminal
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Waits up to timeoutMs for a key.
  Key Read(int timeoutMs);

 private:
  bool raw_ = false;
  termios saved_{};
};

}  // namespace host
