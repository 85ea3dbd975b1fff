/*
 * Serialises a song into an S3M module in memory. The fixed header, order list, pointer tables and
 * pan table come first, with the pointers left at zero. Instrument headers, patterns and sample
 * data are then appended, and each block's position is patched into the space reserved for it.
 * Positions are stored in 16-byte paragraphs, so the output must be aligned before a position is
 * taken.
 */
#include "s3m_writer.h"

#include <algorithm>
#include <cstddef>

namespace assetgen {
namespace {

// Overwrites bytes in place, low byte first, and doesn't grow the vector: the space must already
// exist.
void PutU16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  PutU16(out, at, value & 0xFFFF);
  PutU16(out, at + 2, value >> 16);
}

// Cuts text longer than room and writes no terminator; a zero after the text comes from the
// zero-filled buffer.
void PutText(std::vector<uint8_t>& out, std::size_t at, const std::string& text, std::size_t room) {
  for (std::size_t i = 0; i < text.size() && i < room; ++i)
    out[at + i] = static_cast<uint8_t>(text[i]);
}

void AlignToParagraph(std::vector<uint8_t>& out) {
  while (out.size() % 16 != 0) out.push_back(0);
}

// Each used cell starts with a byte holding the channel in its low five bits and flags for what
// follows; empty cells are left out. A lone volume on channel 2 packs as 0x42 and the volume.
std::vector<uint8_t> PackPattern(const S3mPattern& pattern, int channels) {
  std::vector<uint8_t> packed(2, 0);
  for (const auto& row : pattern.rows) {
    for (int ch = 0; ch < channels; ++ch) {
      const S3mCell& c = row[ch];
      uint8_t mask = static_cast<uint8_t>(ch);
      // Note and instrument share one flag, so a cell with just one of them still writes both
      // bytes.
      if (c.note != kNoNote || c.instrument != 0) mask |= 0x20;
      if (c.volume != kNoVolume) mask |= 0x40;
      if (c.command != 0) mask |= 0x80;
      if ((mask & 0xE0) == 0) continue;
      packed.push_back(mask);
      if (mask & 0x20) {
        packed.push_back(c.note);
        packed.push_back(c.instrument);
      }
      if (mask & 0x40) packed.push_back(c.volume);
      if (mask & 0x80) {
        packed.push_back(c.command);
        packed.push_back(c.info);
      }
    }
    // Zero ends the row. It can't be mistaken for a cell on channel 0, because a written cell has
    // at least one flag set.
    packed.push_back(0);
  }
  // The length word counts itself.
  PutU16(packed, 0, static_cast<uint32_t>(packed.size()));
  return packed;
}

}  // namespace

std::vector<uint8_t> WriteS3m(const S3mSong& song) {
  // The order list ends with 255 and keeps an even length.
  std::vector<uint8_t> orders = song.orders;
  orders.push_back(255);
  // Four orders become six bytes with two end marks; five become six with one.
  if (orders.size() % 2 != 0) orders.push_back(255);

  const std::size_t instrumentCount = song.samples.size();
  const std::size_t patternCount = song.patterns.size();
  std::vector<uint8_t> out(96, 0);
  PutText(out, 0, song.title, 27);
  out[28] = 0x1A;
  out[29] = 16;  // module type: ST3
  PutU16(out, 32, static_cast<uint32_t>(orders.size()));
  PutU16(out, 34, static_cast<uint32_t>(instrumentCount));
  PutU16(out, 36, static_cast<uint32_t>(patternCount));
  PutU16(out, 40, 0x1320);  // made with ST 3.20
  PutU16(out, 42, 2);       // samples are unsigned
  PutText(out, 44, "SCRM", 4);
  out[48] = song.globalVolume;
  out[49] = song.speed;
  out[50] = song.tempo;
  out[51] = 0x80 | 48;  // stereo, master volume 48
  out[52] = 16;         // click removal for 16 card voices, as ST3 writes it
  out[53] = 252;        // a channel pan table follows the parapointers
  // Four channels get 0, 8, 1, 9, and the other 28 entries are 255, meaning unused.
  for (int ch = 0; ch < 32; ++ch) {
    // Enabled channels alternate between the left (0..7) and right (8..15) groups.
    out[64 + ch] = ch < song.channels ? static_cast<uint8_t>((ch % 2) * 8 + ch / 2) : 255;
  }
  out.insert(out.end(), orders.begin(), orders.end());
  // Kept as an offset, since later appends may move the vector's storage.
  const std::size_t instrumentPointers = out.size();
  out.resize(out.size() + 2 * instrumentCount, 0);
  const std::size_t patternPointers = out.size();
  out.resize(out.size() + 2 * patternCount, 0);
  for (int ch = 0; ch < 32; ++ch) {
    // Bit 0x20 marks the pan value in the low four bits as present.
    out.push_back(ch < song.channels ? static_cast<uint8_t>(0x20 | (song.pan[ch] & 15)) : 0);
  }

  // Headers are reserved here and filled in the last loop, once the place of each sample's data is
  // known.
  std::vector<std::size_t> headerAt;
  for (std::size_t i = 0; i < instrumentCount; ++i) {
    AlignToParagraph(out);
    // Sixteen bits of paragraphs reach just under 1 MB, which headers and patterns must stay
    // within; samples come last because their pointers are wider.
    PutU16(out, instrumentPointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
    headerAt.push_back(out.size());
    out.resize(out.size() + 80, 0);
  }
  for (std::size_t p = 0; p < patternCount; ++p) {
    AlignToParagraph(out);
    PutU16(out, patternPointers + 2 * p, static_cast<uint32_t>(out.size() / 16));
    const std::vector<uint8_t> packed = PackPattern(song.patterns[p], song.channels);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < instrumentCount; ++i) {
    const S3mSample& s = song.samples[i];
    AlignToParagraph(out);
    const std::size_t h = headerAt[i];
    const uint32_t paragraph = static_cast<uint32_t>(out.size() / 16);
    out[h] = 1;  // a sample
    PutText(out, h + 1, s.name.substr(0, 12), 12);
    // The 24-bit sample pointer stores its top byte first, then the low word: paragraph 0x12345
    // becomes 01 45 23.
    out[h + 13] = static_cast<uint8_t>(paragraph >> 16);
    PutU16(out, h + 14, paragraph & 0xFFFF);
    PutU32(out, h + 16, static_cast<uint32_t>(s.data.size()));
    PutU32(out, h + 20, s.looped ? s.loopStart : 0);
    PutU32(out, h + 24, s.looped ? s.loopEnd : 0);
    out[h + 28] = s.volume;
    out[h + 31] = s.looped ? 1 : 0;
    PutU32(out, h + 32, s.c4Speed);
    PutText(out, h + 48, s.name, 27);
    PutText(out, h + 76, "SCRS", 4);
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  AlignToParagraph(out);
  return out;
}

}  // namespace assetgen
