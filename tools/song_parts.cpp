/*
 * Writes the song's drums, bass, pads, arpeggios and lead, one bar per call. A writer turns the
 * bar number into a first row and stamps notes and effects through the PatternEditor; the pattern
 * is the only state carried between calls. Later writes replace earlier ones in the same cell, so
 * WriteSnareFill has to come after WriteSnare. The lead's echo and WriteHarmony share the echo
 * channel, and WriteChordFigure and WriteArpeggio share the arpeggio channel, so a bar should use
 * one of each pair.
 */
#include "song_parts.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "instruments.h"

namespace assetgen {
namespace {

struct LineNote {
  int row;     // within the bar
  int length;  // rows until the next token that is not "."
  int pitch;   // -1 for a cut
};

std::vector<LineNote> ParseLine(std::string_view tokens) {
  std::vector<LineNote> notes;
  int row = 0;
  std::size_t at = 0;
  while (at < tokens.size()) {
    while (at < tokens.size() && tokens[at] == ' ') ++at;
    if (at >= tokens.size()) break;
    std::size_t end = tokens.find(' ', at);
    if (end == std::string_view::npos) end = tokens.size();
    const std::string_view token = tokens.substr(at, end - at);
    if (token != ".") {
      notes.push_back({row, 0, token == "^" ? -1 : Pitch(token)});
    }
    // Each token stretches the latest entry up to the current row, so the last one runs to the end
    // of the line. "A4 . . C5" gives lengths 3 and 1; rests before the first entry are dropped.
    if (!notes.empty()) notes.back().length = row - notes.back().row + 1;
    ++row;
    at = end;
  }
  return notes;
}

// Scale steps of A minor, for harmonising a line.
int ThirdBelow(int pitch) {
  static constexpr int kScale[7] = {9, 11, 0, 2, 4, 5, 7};
  const int pc = pitch % 12;
  for (int i = 0; i < 7; ++i) {
    if (kScale[i] == pc) {
      // Five steps up the seven-note scale is two steps down, modulo the octave. For C5 (60) this
      // finds A: 0 - 9 + 12 = 3, so the result is 57, A4.
      const int below = kScale[(i + 5) % 7];
      int step = pc - below;
      if (step <= 0) step += 12;
      return pitch - step;
    }
  }
  return pitch - 3;  // not in the scale: a minor third
}

}  // namespace

// The values are the bass note, three pad voices, the arpeggio offsets and the arpeggio's base
// note. Offsets 0x37 make a minor chord (3 and 7 semitones up), 0x47 a major one. The pad voices
// all stay between G3 and F4, so chord changes move them by small steps.
Chord ChordNamed(std::string_view name) {
  if (name == "Am")
    return {Pitch("A2"), {Pitch("A3"), Pitch("C4"), Pitch("E4")}, 0x37, Pitch("A4")};
  if (name == "F") return {Pitch("F2"), {Pitch("A3"), Pitch("C4"), Pitch("F4")}, 0x47, Pitch("F4")};
  if (name == "C") return {Pitch("C3"), {Pitch("G3"), Pitch("C4"), Pitch("E4")}, 0x47, Pitch("C5")};
  if (name == "G") return {Pitch("G2"), {Pitch("G3"), Pitch("B3"), Pitch("D4")}, 0x47, Pitch("G4")};
  if (name == "Dm")
    return {Pitch("D3"), {Pitch("A3"), Pitch("D4"), Pitch("F4")}, 0x37, Pitch("D5")};
  if (name == "E")
    return {Pitch("E2"), {Pitch("G#3"), Pitch("B3"), Pitch("E4")}, 0x47, Pitch("E4")};
  if (name == "Em")
    return {Pitch("E2"), {Pitch("G3"), Pitch("B3"), Pitch("E4")}, 0x37, Pitch("E4")};
  throw std::invalid_argument("unknown chord " + std::string(name));
}

Progression Chords(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  return {ChordNamed(a), ChordNamed(b), ChordNamed(c), ChordNamed(d)};
}

void WriteKick(PatternEditor& e, int bar, Kick style, int volume) {
  const int r = bar * kBarRows;
  switch (style) {
    case Kick::kNone:
      return;
    case Kick::kHalf:
      e.Note(r, kKickChannel, Pitch("C4"), kKick, volume);
      e.Note(r + 10, kKickChannel, Pitch("C4"), kKick, volume * 3 / 4);
      return;
    case Kick::kFour:
    case Kick::kDriving:
      for (int beat = 0; beat < 4; ++beat)
        e.Note(r + beat * 4, kKickChannel, Pitch("C4"), kKick, volume);
      // Driving adds softer kicks between the beats: row 14 in bars 1 and 3, row 10 in bar 2. At
      // volume 60 they come out at 37 and 30.
      if (style == Kick::kDriving && bar % 2 == 1) {
        e.Note(r + 14, kKickChannel, Pitch("C4"), kKick, volume * 5 / 8);
      }
      if (style == Kick::kDriving && bar == 2)
        e.Note(r + 10, kKickChannel, Pitch("C4"), kKick, volume / 2);
      return;
  }
}

void WriteSnare(PatternEditor& e, int bar, Snare style, int volume) {
  const int r = bar * kBarRows;
  switch (style) {
    case Snare::kNone:
      return;
    case Snare::kBackbeat:
      e.Note(r + 4, kSnareChannel, Pitch("C4"), kSnare, volume);
      e.Note(r + 12, kSnareChannel, Pitch("C4"), kSnare, volume);
      // Ghost notes: one started past its thump, one dragged late by a note delay.
      e.Note(r + 10, kSnareChannel, Pitch("C4"), kSnare, volume / 3);
      // The offset counts in steps of 256, so playback starts 1024 samples in.
      e.Effect(r + 10, kSnareChannel, 'O', 0x04);
      if (bar % 2 == 1) {
        e.Note(r + 15, kSnareChannel, Pitch("C4"), kSnare, volume / 4);
        e.Effect(r + 15, kSnareChannel, 'S', 0xD3);
      }
      return;
    case Snare::kEighths:
      for (int i = 0; i < 8; ++i) {
        // Climbs from half volume to 15/16 of it: 48 runs from 24 to 45.
        e.Note(r + i * 2, kSnareChannel, Pitch("C4"), kSnare, volume * (8 + i) / 16);
      }
      return;
    case Snare::kSixteenths:
      for (int i = 0; i < 16; ++i) {
        // A steeper climb, from a quarter to 61/64: 60 runs from 15 to 57.
        e.Note(r + i, kSnareChannel, Pitch("C4"), kSnare, volume * (16 + 3 * i) / 64);
        if (i >= 12) e.Effect(r + i, kSnareChannel, 'Q', 0x02);  // rolls into the drop
      }
      return;
  }
}

void WriteSnareFill(PatternEditor& e, int bar) {
  const int r = bar * kBarRows;
  const int rows[] = {8, 10, 11, 12, 13, 14, 15};
  const int volumes[] = {36, 30, 40, 44, 48, 54, 60};
  // Clearing matters because Note leaves effects alone: the ghost note's sample offset on row 10
  // would otherwise stay on the fill's hit there.
  for (int row = 8; row < kBarRows; ++row) e.Clear(r + row, kSnareChannel);  // replaces the groove
  for (int i = 0; i < 7; ++i) {
    e.Note(r + rows[i], kSnareChannel, Pitch("C4"), kSnare, volumes[i]);
  }
  // The retrigger interval shrinks from three ticks to two, tightening the roll into the next bar.
  e.Effect(r + 14, kSnareChannel, 'Q', 0x03);
  e.Effect(r + 15, kSnareChannel, 'Q', 0x02);
}

void WriteTomFill(PatternEditor& e, int bar) {
  const int r = bar * kBarRows;
  const char* notes[] = {"E4", "D4", "C4", "A3", "G3", "E3"};
  const int rows[] = {8, 10, 11, 12, 14, 15};
  for (int i = 0; i < 6; ++i) e.Note(r + rows[i], kFxChannel, Pitch(notes[i]), kTom, 40 + 4 * i);
}

void WriteHats(PatternEditor& e, int bar, Hats style, int volume) {
  const int r = bar * kBarRows;
  if (style == Hats::kNone) return;
  if (style == Hats::kEighths) {
    for (int i = 0; i < 8; ++i) {
      // The eighths between the beats are the loud ones; those on the beat get two thirds.
      e.Note(r + i * 2, kHatChannel, Pitch("C4"), kClosedHat, i % 2 ? volume : volume * 2 / 3);
    }
    return;
  }
  static constexpr int kAccent[4] = {10, 6, 14, 7};  // in sixteenths of the volume
  for (int i = 0; i < 16; ++i) {
    const int row = r + i;
    if (style == Hats::kOpen && i % 4 == 3) continue;  // the open hat rings on
    if (style == Hats::kOpen && i % 4 == 2) {
      e.Note(row, kHatChannel, Pitch("C4"), kOpenHat, volume);
      continue;
    }
    // The third sixteenth of a beat gets the full volume: at 40 the four are 28, 17, 40 and 20.
    e.Note(row, kHatChannel, Pitch("C4"), kClosedHat, volume * kAccent[i % 4] / 14);
    // A tick of delay on every second sixteenth gives the hats their swing.
    if (i % 2 == 1) e.Effect(row, kHatChannel, 'S', 0xD1);
  }
  // The hats lean to the right for one bar and to the left for the next.
  if (!e.HasNote(r, kHatChannel)) return;
  // A cell holds one effect, and the bar's first row is free for the panning because only odd
  // sixteenths carry a delay.
  e.Effect(r, kHatChannel, 'X', bar % 2 ? 0x30 : 0x58);
}

void WriteBassEighths(PatternEditor& e, int bar, const Chord& chord, int volume) {
  const int r = bar * kBarRows;
  for (int i = 0; i < 8; ++i) {
    const int row = r + i * 2;
    const bool up = i == 3 || i == 7;
    e.Note(row, kBassChannel, chord.bass + (up ? 12 : 0), kBass, i % 2 ? volume * 3 / 4 : volume);
    // The off-beat notes are cut at tick 4 of their row, which leaves a gap before the next note.
    if (i % 2 == 1) e.Effect(row, kBassChannel, 'S', 0xC4);
  }
}

void WriteBassGlide(PatternEditor& e, int bar, const Chord& chord, const Chord& next, int volume) {
  const int r = bar * kBarRows;
  e.Note(r, kBassChannel, chord.bass, kBass, volume);
  if (next.bass != chord.bass) {
    // With the G effect this note is the slide's target and not a fresh attack; instrument 0 names
    // no new sample. The slide moves only on rows that carry the effect, hence the repeats below.
    // Equal bass notes need no glide, so the first note simply holds.
    e.Note(r + 12, kBassChannel, next.bass, 0);
    e.Effect(r + 12, kBassChannel, 'G', 0x0C);
    for (int i = 13; i < 16; ++i) e.Effect(r + i, kBassChannel, 'G', 0x0C);
  }
}

void WritePad(PatternEditor& e, int bar, const Chord& chord, int volume) {
  for (int v = 0; v < 3; ++v) e.Note(bar * kBarRows, kPadChannel + v, chord.pad[v], kPad, volume);
}

void WriteChordFigure(PatternEditor& e, int bar, const Chord& chord, int volume) {
  // These follow the pad's voices from low to high, an octave up, so the figure on F opens on A4
  // and not on F.
  const int root = chord.pad[0] + 12, third = chord.pad[1] + 12, fifth = chord.pad[2] + 12;
  const int figure[8] = {root, fifth, third, fifth, root + 12, fifth, third, fifth};
  for (int i = 0; i < 8; ++i) {
    e.Note(bar * kBarRows + i * 2, kArpChannel, figure[i], kPluck,
           i == 0 ? volume : volume * 3 / 4);
  }
}

void WriteArpeggio(PatternEditor& e, int bar, const Chord& chord, int volume) {
  static constexpr uint8_t kSweep[4] = {0x20, 0x40, 0x60, 0x40};
  for (int i = 0; i < 8; ++i) {
    const int row = bar * kBarRows + i * 2;
    e.Note(row, kArpChannel, chord.arpRoot + (i == 6 ? 12 : 0), kPluck,
           i % 2 ? volume * 3 / 4 : volume);
    e.Effect(row, kArpChannel, 'J', chord.arpeggio);
    // The note's own row already holds the arpeggio effect, so the panning sweep goes on the row
    // between notes.
    e.Effect(row + 1, kArpChannel, 'X', kSweep[i % 4]);
  }
}

void WriteLead(PatternEditor& e, int bar, std::string_view tokens, int volume, int echoVolume) {
  const int r = bar * kBarRows;
  e.Melody(r, kLeadChannel, tokens, kLead, volume);
  for (const LineNote& n : ParseLine(tokens)) {
    // Only notes held long enough get it: a row or two of vibrato sounds like a droop.
    if (n.pitch >= 0 && n.length >= 6) {
      for (int i = 3; i < n.length; ++i) e.Effect(r + n.row + i, kLeadChannel, 'H', 0x42);
    }
    // The echo trails by three rows and may spill into the next bar, whose own echoes start no
    // earlier than its row 3, so the two don't collide. Past the pattern's end it is dropped,
    // since Cell would throw.
    const int echoRow = r + n.row + 3;
    if (echoVolume == 0 || echoRow >= kRows) continue;
    if (n.pitch < 0) {
      e.Cut(echoRow, kEchoChannel);
    } else {
      e.Note(echoRow, kEchoChannel, n.pitch, kLead, echoVolume);
    }
  }
}

// Doubles the line a scale third lower on the same rows as the lead, cuts included, so both voices
// stop together.
void WriteHarmony(PatternEditor& e, int bar, std::string_view tokens, int volume) {
  const int r = bar * kBarRows;
  for (const LineNote& n : ParseLine(tokens)) {
    if (n.pitch < 0) {
      e.Cut(r + n.row, kEchoChannel);
    } else {
      e.Note(r + n.row, kEchoChannel, ThirdBelow(n.pitch), kLead, volume);
    }
  }
}

}  // namespace assetgen
