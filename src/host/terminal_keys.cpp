/*
 * Reads single key presses from stdin by taking the terminal out of line mode. The constructor
 * saves the settings and the destructor puts them back, but only if the switch succeeded. Read
 * refills pending_ only once it is empty, and Next takes one key off its front, so "++q" typed at
 * once comes out over three calls.
 */
#include "host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <span>

namespace host {

TerminalKeys::TerminalKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  // ISIG is left as it was, so Ctrl+C normally still raises SIGINT instead of arriving as byte 3.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With VMIN and VTIME 0, read() never blocks; the waiting is left to poll() in Read.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

TerminalKeys::~TerminalKeys() {
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

KeyPress TerminalKeys::Read(int timeoutMs) {
  if (!raw_) {
    // With no terminal, poll() on nothing is a plain sleep, so a caller's loop does not spin.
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

namespace {

struct KeyByte {
  unsigned char byte;
  Key key;
};

// The keys a byte stands for on its own (27 alone: Esc, 3: Ctrl+C).
constexpr KeyByte kSingleBytes[] = {
    {' ', Key::kSpace},      {'q', Key::kQuit},     {'Q', Key::kQuit},     {27, Key::kQuit},
    {3, Key::kQuit},         {'+', Key::kVolumeUp}, {'=', Key::kVolumeUp}, {'-', Key::kVolumeDown},
    {'_', Key::kVolumeDown}, {'n', Key::kNext},     {'N', Key::kNext},     {'p', Key::kPrevious},
    {'P', Key::kPrevious},   {'h', Key::kHelp},     {'H', Key::kHelp},     {'?', Key::kHelp}};
// The arrows, by the last byte of ESC [ x (or ESC O x).
constexpr KeyByte kArrows[] = {
    {'A', Key::kUp}, {'B', Key::kDown}, {'C', Key::kRight}, {'D', Key::kLeft}};

Key KeyFor(std::span<const KeyByte> table, unsigned char byte) {
  for (const KeyByte& k : table) {
    if (k.byte == byte) return k.key;
  }
  return Key::kOther;
}

}  // namespace

// The first key of the pending bytes, which it takes from them.
KeyPress TerminalKeys::Next() {
  int used = 1;
  KeyPress press;
  const unsigned char c = pending_[0];
  if (c == 27 && pendingCount_ >= 3 && (pending_[1] == '[' || pending_[1] == 'O')) {
    // 27 '[' 'C' is one key, kRight; an unlisted third byte still uses up all three and gives
    // kOther.
    used = 3;
    press = {KeyFor(kArrows, pending_[2])};
  } else if (c >= '0' && c <= '9') {
    press = {Key::kDigit, c - '0'};
  } else {
    press = {KeyFor(kSingleBytes, c)};
  }
  pendingCount_ -= used;
  // The next call looks at pending_[0] again, so the rest moves to the front; the ranges can
  // overlap, hence memmove.
  std::memmove(pending_, pending_ + used, static_cast<std::size_t>(pendingCount_));
  return press;
}

}  // namespace host
