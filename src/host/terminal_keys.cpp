#include "host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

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

Key TerminalKeys::Read(int timeoutMs) {
  if (!raw_) {
    poll(nullptr, 0, timeoutMs);
    return Key::kNone;
  }
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return Key::kNone;
  unsigned char bytes[8];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n <= 0) return Key::kNone;
  if (bytes[0] == ' ') return Key::kSpace;
  if (bytes[0] == 'q' || bytes[0] == 'Q' || bytes[0] == 3) return Key::kQuit;
  if (n >= 3 && bytes[0] == 27 && bytes[1] == '[') {
    if (bytes[2] == 'D') return Key::kLeft;
    if (bytes[2] == 'C') return Key::kRight;
  }
  return Key::kOther;
}

}  // namespace host
