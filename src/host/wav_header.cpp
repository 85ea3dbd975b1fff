/*
 * Builds the header in a zeroed array, placing four-letter tags and little-endian numbers at fixed
 * offsets, whatever the host's byte order.
 */
#include "host/wav_header.h"

#include <cstddef>
#include <cstring>

namespace host {

std::array<uint8_t, 44> WavHeader(uint32_t rateHz, std::optional<uint32_t> dataBytes) {
  std::array<uint8_t, 44> h{};
  auto put = [&h](std::size_t at, const char* text) { std::memcpy(&h[at], text, 4); };
  auto le = [&h](std::size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      h[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  constexpr uint32_t kToTheEnd = 0xFFFFFFFFu;
  put(0, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes, plus the samples.
  le(4, dataBytes ? 36 + *dataBytes : kToTheEnd, 4);
  put(8, "WAVE");
  put(12, "fmt ");
  le(16, 16, 4);
  le(20, 1, 2);  // PCM
  le(22, 2, 2);  // stereo
  le(24, rateHz, 4);
  le(28, rateHz * 4, 4);
  le(32, 4, 2);   // bytes a frame
  le(34, 16, 2);  // bits a sample
  put(36, "data");
  le(40, dataBytes.value_or(kToTheEnd), 4);
  return h;
}

}  // namespace host
