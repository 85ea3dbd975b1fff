// Writing patterns by hand: notes by name, effects by letter, melodies as one token per row.
#pragma once
#include <string>
#include <string_view>

#include "s3m_writer.h"

namespace assetgen {

// Pitches count semitones from C-0; C-4 (48) is middle C.
int Pitch(std::string_view name);  // "C4", "F#5", "A3"
uint8_t NoteByte(int pitch);       // octave * 16 + semitone
int PitchOf(uint8_t noteByte);
std::string PitchName(int pitch);  // the inverse of Pitch
// A melody line (see PatternEditor::Melody) moved by some semitones.
std::string Transpose(std::string_view tokens, int semitones);

class PatternEditor {
 public:
  explicit PatternEditor(S3mPattern& pattern) : pattern_(pattern) {}

  void Note(int row, int channel, int pitch, uint8_t instrument, int volume = -1);
  void Cut(int row, int channel);
  void Clear(int row, int channel);
  void Volume(int row, int channel, int volume);
  void Effect(int row, int channel, char letter, uint8_t info);
  bool HasNote(int row, int channel) const;
  const S3mCell& CellAt(int row, int channel) const { return pattern_.rows[row][channel]; }

  // One token per row from `row` on, separated by spaces: a note name starts a note, "." keeps
  // it sounding, "^" cuts it.
  void Melody(int row, int channel, std::string_view tokens, uint8_t instrument, int volume = -1);

 private:
  S3mCell& Cell(int row, int channel);
  S3mPattern& pattern_;
};

}  // namespace assetgen
