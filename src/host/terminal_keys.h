// Single key presses from a terminal, without echo, restored on every way out.
#pragma once
#include <termios.h>

namespace host {

enum class Key {
  kNone,
  kSpace,
  kQuit,  // q, Esc
  kLeft,
  kRight,
  kUp,
  kDown,
  kVolumeUp,    // + (or =, its key without shift)
  kVolumeDown,  // -
  kDigit,       // 0..9, in KeyPress::digit
  kNext,        // n
  kPrevious,    // p
  kHelp,        // h, ?
  kOther
};

struct KeyPress {
  Key key = Key::kNone;
  int digit = 0;
};

class TerminalKeys {
 public:
  TerminalKeys();  // raw mode when stdin is a terminal
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Waits up to timeoutMs for a key. Keys typed together come one a call.
  KeyPress Read(int timeoutMs);

 private:
  KeyPress Next();

  bool raw_ = false;
  unsigned char pending_[64] = {};
  int pendingCount_ = 0;
  termios saved_{};
};

}  // namespace host
