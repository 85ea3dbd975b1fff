// The 44-byte header of a 16-bit stereo PCM WAV file.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace host {

// With dataBytes, a whole file's header; without, one whose sizes read "to the end of the
// stream", for a pipe whose length is not known when the header goes out.
std::array<uint8_t, 44> WavHeader(uint32_t rateHz, std::optional<uint32_t> dataBytes);

}  // namespace host
