/*
 * Turns note names and token lines into pattern cells. A name goes through Pitch to a semitone
 * count and through NoteByte into the packed byte that a cell stores; PitchOf and PitchName lead
 * back. PatternEditor keeps no position: callers give row and channel, and its writing methods go
 * through Cell, which throws outside the pattern, while HasNote indexes directly. Apart from
 * Clear, those methods touch just their own fields, so a note and an effect can be set in either
 * order.
 */
#include "score.h"

#include <stdexcept>
#include <string>

namespace assetgen {

int Pitch(std::string_view name) {
  // Octaves begin at C, so A and B hold the largest values: "A3" is 3 * 12 + 9 = 45 and "C4" is
  // 48.
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
    throw std::invalid_argument("bad note name: " + std::string(name));
  }
  int semitone = kSemitone[name[0] - 'A'];
  std::size_t at = 1;
  if (name[at] == '#') {
    ++semitone;
    ++at;
  }
  if (at >= name.size() || name[at] < '0' || name[at] > '9') {
    throw std::invalid_argument("bad note name: " + std::string(name));
  }
  return (name[at] - '0') * 12 + semitone;
}

// Pitch 66 (F#5) splits into octave 5 and semitone 6, giving 0x56.
uint8_t NoteByte(int pitch) {
  return static_cast<uint8_t>(((pitch / 12) << 4) | (pitch % 12));
}

int PitchOf(uint8_t noteByte) {
  return (noteByte >> 4) * 12 + (noteByte & 15);
}

std::string PitchName(int pitch) {
  static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
  return kNames[pitch % 12] + std::to_string(pitch / 12);
}

std::string Transpose(std::string_view tokens, int semitones) {
  std::string out;
  std::size_t at = 0;
  while (at < tokens.size()) {
    std::size_t end = tokens.find(' ', at);
    if (end == std::string_view::npos) end = tokens.size();
    const std::string_view token = tokens.substr(at, end - at);
    if (!out.empty()) out += ' ';
    // Doubled spaces yield empty tokens, copied so that inner spacing survives; leading spaces
    // vanish because out is still empty.
    if (token.empty() || token == "." || token == "^") {
      out += token;
    } else {
      out += PitchName(Pitch(token) + semitones);
    }
    at = end + 1;
  }
  return out;
}

S3mCell& PatternEditor::Cell(int row, int channel) {
  if (row < 0 || row >= kRows || channel < 0 || channel >= 32) {
    throw std::out_of_range("cell outside the pattern");
  }
  return pattern_.rows[row][channel];
}

void PatternEditor::Note(int row, int channel, int pitch, uint8_t instrument, int volume) {
  S3mCell& c = Cell(row, channel);
  c.note = NoteByte(pitch);
  c.instrument = instrument;
  // A negative volume leaves the cell's volume as it was, kNoVolume in a fresh cell.
  if (volume >= 0) c.volume = static_cast<uint8_t>(volume);
}

void PatternEditor::Cut(int row, int channel) {
  Cell(row, channel).note = kNoteCut;
}

void PatternEditor::Clear(int row, int channel) {
  Cell(row, channel) = S3mCell{};
}

void PatternEditor::Volume(int row, int channel, int volume) {
  Cell(row, channel).volume = static_cast<uint8_t>(volume);
}

void PatternEditor::Effect(int row, int channel, char letter, uint8_t info) {
  S3mCell& c = Cell(row, channel);
  c.command = static_cast<uint8_t>(letter - 'A' + 1);
  c.info = info;
}

bool PatternEditor::HasNote(int row, int channel) const {
  // kNoteCut and kNoNote are the two highest values, so one comparison rules out both.
  return pattern_.rows[row][channel].note < kNoteCut;
}

void PatternEditor::Melody(int row, int channel, std::string_view tokens, uint8_t instrument,
                           int volume) {
  std::size_t at = 0;
  while (at < tokens.size()) {
    while (at < tokens.size() && tokens[at] == ' ') ++at;
    if (at >= tokens.size()) break;
    std::size_t end = tokens.find(' ', at);
    if (end == std::string_view::npos) end = tokens.size();
    const std::string_view token = tokens.substr(at, end - at);
    if (token == "^") {
      Cut(row, channel);
    } else if (token != ".") {
      Note(row, channel, Pitch(token), instrument, volume);
    }
    // Rests advance the row too, but write nothing, so only a note or cut past the last row
    // throws.
    ++row;
    at = end;
  }
}

}  // namespace assetgen
