#include "host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace host {

TerminalKeys::TerminalKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

TerminalKeys::~TerminalKeys() {
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

KeyPress TerminalKeys::Read(int timeoutMs) {
  if (!raw_) {
    poll(nullptr, 0, timeoutMs);
    return {};
  }
  if (pendingCount_ == 0) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return {};
    const ssize_t n = read(STDIN_FILENO, pending_, sizeof pending_);
    if (n <= 0) return {};
    pendingCount_ = static_cast<int>(n);
  }
  return Next();
}

// The first key of the pending bytes, which it takes from them.
KeyPress TerminalKeys::Next() {
  int used = 1;
  KeyPress press{Key::kOther};
  const unsigned char c = pending_[0];
  if (c == 27 && pendingCount_ >= 3 && (pending_[1] == '[' || pending_[1] == 'O')) {
    used = 3;
    switch (pending_[2]) {
      case 'A':
        press = {Key::kUp};
        break;
      case 'B':
        press = {Key::kDown};
        break;
      case 'C':
        press = {Key::kRight};
        break;
      case 'D':
        press = {Key::kLeft};
        break;
      default:
        break;
    }
  } else if (c >= '0' && c <= '9') {
    press = {Key::kDigit, c - '0'};
  } else {
    switch (c) {
      case ' ':
        press = {Key::kSpace};
        break;
      case 'q':
      case 'Q':
      case 27:
      case 3:
        press = {Key::kQuit};
        break;  // 27 alone: Esc
      case '+':
      case '=':
        press = {Key::kVolumeUp};
        break;
      case '-':
      case '_':
        press = {Key::kVolumeDown};
        break;
      case 'n':
      case 'N':
        press = {Key::kNext};
        break;
      case 'p':
      case 'P':
        press = {Key::kPrevious};
        break;
      case 'h':
      case 'H':
      case '?':
        press = {Key::kHelp};
        break;
      default:
        break;
    }
  }
  pendingCount_ -= used;
  std::memmove(pending_, pending_ + used, static_cast<std::size_t>(pendingCount_));
  return press;
}

}  // namespace host
