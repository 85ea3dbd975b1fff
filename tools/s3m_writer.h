// Writing an S3M module: song header, order list, instrument headers, packed patterns and
// 8-bit unsigned sample data, each block on a 16-byte paragraph.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

constexpr int kRows = 64;
constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoVolume = 255;

struct S3mCell {
  uint8_t note = kNoNote;  // octave * 16 + semitone
  uint8_t instrument = 0;
  uint8_t volume = kNoVolume;
  uint8_t command = 0;  // 1 = A .. 26 = Z, 0 = none
  uint8_t info = 0;
};

struct S3mPattern {
  std::vector<std::array<S3mCell, 32>> rows = std::vector<std::array<S3mCell, 32>>(kRows);
};

struct S3mSample {
  std::string name;
  std::vector<uint8_t> data;  // unsigned, 0x80 = silence
  bool looped = false;
  uint32_t loopStart = 0, loopEnd = 0;
  uint32_t c4Speed = 8363;
  uint8_t volume = 64;
};

struct S3mSong {
  std::string title;
  uint8_t speed = 6, tempo = 125;
  uint8_t globalVolume = 64;
  int channels = 0;               // channels 0 .. channels - 1 are enabled
  std::array<uint8_t, 32> pan{};  // 0..15 for the enabled channels
  std::vector<uint8_t> orders;    // pattern numbers
  std::vector<S3mPattern> patterns;
  std::vector<S3mSample> samples;  // instrument 1 is samples[0]
};

std::vector<uint8_t> WriteS3m(const S3mSong& song);

}  // namespace assetgen
