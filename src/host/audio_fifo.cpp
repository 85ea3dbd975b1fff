#include "host/audio_fifo.h"

#include <algorithm>

namespace host {

std::size_t AudioFifo::Take(int16_t* out, std::size_t count) {
  const std::size_t n = std::min(count, Available());
  std::copy_n(buffer_.data() + readPos_, n * 2, out);
  readPos_ += n * 2;
  // Keep the buffer from growing: drop what has been read once it is large.
  if (readPos_ > 1 << 16) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_));
    readPos_ = 0;
  }
  return n;
}

}  // namespace host
