// The arrangement, one pattern per order position, in A minor at 125 beats a minute:
//   0-1   intro: the pad swells in under a music-box figure and its echo
//   2-3   bass, arpeggios and a half-time kick; the snare builds into a riser
//   4-8   the full beat with the main hook (4, 6, 8) and the chorus (5, 7)
//   9     the break: no drums; a gliding bass, the music box and a slow lead; the last bar loops
//   10    the build back: kick and snare rolls, a riser, a held beat before the drop
//   11-12 the hook and chorus again, harmonised
//   13    the finale: the drums fall away, the tempo slows and everything fades
#include "song.h"

#include <string>

#include "instruments.h"
#include "song_parts.h"

namespace assetgen {
namespace {

constexpr uint8_t kGlobalVolume = 40;

const Lines kHook = {
    "A4 . . C5 . . E5 . . . D5 . C5 . D5 .",
    "C5 . . . . . A4 . . . G4 . A4 . . .",
    "G4 . . C5 . . E5 . . . G5 . E5 . D5 .",
    "D5 . . . . . . . B4 . . . ^ . . .",
};
const Lines kChorus = {
    "F5 . . A5 . . C6 . . . A5 . G5 . F5 .",
    "G5 . . . . . D5 . . . G5 . B5 . . .",
    "B5 . . . A5 . G5 . . . E5 . . . G5 .",
    "A5 . . . . . . . . . . . ^ . . .",
};
const Lines kBreakLine = {
    "F5 . . . . . . . E5 . . . D5 . . .",
    "E5 . . . . . . . . . . . C5 . . .",
    "A4 . . . . . . . C5 . . . F5 . . .",
    "E5 . . . . . . . . . . . . . . .",
};

struct Groove {
  Kick kick;
  Snare snare;
  Hats hats;
  int kickVolume, snareVolume, hatVolume;
};

void WriteGroove(PatternEditor& e, const Groove& g, bool fillAtEnd) {
  for (int bar = 0; bar < 4; ++bar) {
    WriteKick(e, bar, g.kick, g.kickVolume);
    WriteSnare(e, bar, g.snare, g.snareVolume);
    if (bar == 3 && fillAtEnd) WriteSnareFill(e, bar);
    WriteHats(e, bar, g.hats, g.hatVolume);
  }
}

void WriteHarmonyBed(PatternEditor& e, const Progression& chords, int padVolume, int bassVolume,
                     int arpVolume) {
  for (int bar = 0; bar < 4; ++bar) {
    WritePad(e, bar, chords[bar], padVolume);
    if (bassVolume > 0) WriteBassEighths(e, bar, chords[bar], bassVolume);
    if (arpVolume > 0) WriteArpeggio(e, bar, chords[bar], arpVolume);
  }
}

void WriteLines(PatternEditor& e, const Lines& lines, int volume, int echoVolume) {
  for (int bar = 0; bar < 4; ++bar) WriteLead(e, bar, lines[bar], volume, echoVolume);
}

void Crash(PatternEditor& e, int row, int volume) {
  e.Note(row, kFxChannel, Pitch("C4"), kCrash, volume);
}

const Progression kVerse = Chords("Am", "F", "C", "G");
const Progression kRefrain = Chords("F", "G", "Em", "Am");
const Progression kBreak = Chords("Dm", "Am", "F", "E");
const Progression kEnding = Chords("Am", "F", "G", "Am");

constexpr Groove kFullBeat{Kick::kDriving, Snare::kBackbeat, Hats::kSixteenths, 60, 62, 40};
constexpr Groove kOpenBeat{Kick::kDriving, Snare::kBackbeat, Hats::kOpen, 60, 64, 40};

// The music-box figure again three rows later on the far side.
void EchoFigure(PatternEditor& e, int volume) {
  for (int row = 0; row + 3 < kRows; row += 2) {
    const S3mCell& c = e.CellAt(row, kArpChannel);
    if (c.note < kNoteCut) e.Note(row + 3, kEchoChannel, PitchOf(c.note), kPluck, volume);
  }
}

void IntroSwell(PatternEditor& e) {
  e.Effect(0, kFxChannel, 'A', 6);
  e.Effect(0, kKickChannel, 'T', 125);
  // Headroom for eleven voices on the card; restated here so that a repeat starts alike.
  e.Effect(0, kSnareChannel, 'V', kGlobalVolume);
  for (int bar = 0; bar < 4; ++bar) {
    WritePad(e, bar, kVerse[bar], bar == 0 ? 4 : 34);
    WriteChordFigure(e, bar, kVerse[bar], 30);
  }
  for (int v = 0; v < 3; ++v) {
    for (int row = 0; row < 6; ++row) e.Effect(row, kPadChannel + v, 'D', 0x10);
  }
  EchoFigure(e, 14);
}

void Intro(S3mPattern& p, int part) {
  PatternEditor e(p);
  if (part == 0) {
    IntroSwell(e);
    return;
  }
  for (int bar = 0; bar < 4; ++bar) {
    WritePad(e, bar, kVerse[bar], 34);
    WriteChordFigure(e, bar, kVerse[bar], 32);
    if (bar >= 1) WriteHats(e, bar, Hats::kEighths, 14 + bar * 4);
  }
  EchoFigure(e, 16);
  WriteBassGlide(e, 2, kVerse[2], kVerse[3], 40);
  WriteBassGlide(e, 3, kVerse[3], kVerse[0], 44);
}

void Rise(S3mPattern& p, int part) {
  PatternEditor e(p);
  WriteHarmonyBed(e, kVerse, 32, 38 + part * 6, 30);
  if (part == 0) {
    for (int bar = 0; bar < 4; ++bar) {
      WriteKick(e, bar, Kick::kHalf, 44);
      WriteHats(e, bar, Hats::kSixteenths, 22);
    }
    return;
  }
  for (int bar = 0; bar < 4; ++bar) {
    WriteKick(e, bar, Kick::kFour, 48 + bar * 4);
    WriteHats(e, bar, Hats::kSixteenths, 24 + bar * 2);
  }
  WriteSnare(e, 2, Snare::kEighths, 48);
  WriteSnare(e, 3, Snare::kSixteenths, 60);
  // The riser swells from the third bar on.
  e.Note(32, kFxChannel, Pitch("C4"), kRiser, 16);
  for (int row = 33; row < 48; ++row) e.Effect(row, kFxChannel, 'D', 0x10);
  // The bass holds its last note and dives.
  for (int row = 57; row < 64; ++row) e.Clear(row, kBassChannel);
  for (int row = 57; row < 62; ++row) e.Effect(row, kBassChannel, 'E', 0x08);
  e.Cut(62, kBassChannel);
  e.Cut(62, kArpChannel);
}

void Main(S3mPattern& p, int variation) {
  PatternEditor e(p);
  const bool refrain = variation % 2 == 1;
  const Progression& chords = refrain ? kRefrain : kVerse;
  WriteHarmonyBed(e, chords, 28, 46, 30);
  WriteGroove(e, variation >= 3 ? kOpenBeat : kFullBeat, variation == 1 || variation == 4);
  if (variation == 0 || variation == 3) Crash(e, 0, 48);
  if (variation == 4) {
    // The hook's first half an octave higher, the last time before the break.
    const std::string high[2] = {Transpose(kHook[0], 12), Transpose(kHook[1], 12)};
    WriteLines(e, {high[0], high[1], kHook[2], kHook[3]}, 38, 16);
  } else {
    WriteLines(e, refrain ? kChorus : kHook, 40, 16);
  }
  if (variation == 2) {
    // The hook sung more freely: glides into the high notes and a late entry.
    e.Effect(6, kLeadChannel, 'G', 0x20);
    e.Effect(38, kLeadChannel, 'G', 0x20);
    e.Effect(44, kLeadChannel, 'G', 0x18);
    e.Effect(16, kLeadChannel, 'S', 0xD2);
  }
  if (variation == 3) {
    // The chorus' last long note breaks into a sparkling arpeggio.
    for (int row = 52; row < 60; ++row) e.Effect(row, kLeadChannel, 'J', 0x37);
  }
  if (variation == 2) WriteTomFill(e, 3);
  if (variation == 4) {
    // A bend up into the break.
    for (int row = 56; row < 60; ++row) e.Effect(row, kLeadChannel, 'F', 0x04);
    e.Cut(60, kLeadChannel);
  }
}

void Break(S3mPattern& p) {
  PatternEditor e(p);
  e.Note(0, kFxChannel, Pitch("C4"), kCrash, 36);
  e.Effect(0, kFxChannel, 'O', 0x20);  // only the cymbal's wash
  for (int bar = 0; bar < 4; ++bar) {
    WritePad(e, bar, kBreak[bar], 38);
    WriteBassGlide(e, bar, kBreak[bar], bar < 3 ? kBreak[bar + 1] : kBreak[bar], 46);
    WriteLead(e, bar, kBreakLine[bar], 40, 18);
    WriteChordFigure(e, bar, kBreak[bar], 20);
    if (bar >= 2) WriteHats(e, bar, Hats::kEighths, 18);
  }
  e.Effect(0, kEchoChannel, 'S', 0x8C);  // the echo moves over to the right
  // The last bar plays twice.
  e.Effect(48, kKickChannel, 'S', 0xB0);
  e.Effect(63, kKickChannel, 'S', 0xB1);
}

void Build(S3mPattern& p) {
  PatternEditor e(p);
  e.Effect(0, kEchoChannel, 'S', 0x84);
  WriteHarmonyBed(e, kRefrain, 30, 44, 30);
  for (int bar = 0; bar < 4; ++bar) {
    WriteKick(e, bar, Kick::kFour, 40 + bar * 6);
    WriteHats(e, bar, Hats::kSixteenths, 22 + bar * 3);
  }
  WriteSnare(e, 1, Snare::kEighths, 40);
  WriteSnare(e, 2, Snare::kEighths, 52);
  WriteSnare(e, 3, Snare::kSixteenths, 64);
  e.Note(32, kFxChannel, Pitch("C4"), kRiser, 12);
  for (int row = 33; row < 48; ++row) e.Effect(row, kFxChannel, 'D', 0x10);
  // The lead swells on one long note.
  e.Note(32, kLeadChannel, Pitch("E5"), kLead, 8);
  // Every third row slides the volume up under the vibrato: a slow swell.
  for (int row = 33; row < 60; ++row) {
    e.Effect(row, kLeadChannel, row % 3 == 0 ? 'K' : 'H', row % 3 == 0 ? 0x10 : 0x42);
  }
  e.Cut(60, kLeadChannel);
  // The bass climbs over the last beat; the beat is held for one row before the drop.
  for (int row = 59; row < 64; ++row) e.Clear(row, kBassChannel);
  for (int row = 58; row < 63; ++row) e.Effect(row, kBassChannel, 'F', 0x06);
  e.Effect(62, kFxChannel, 'S', 0xE1);
}

void Climax(S3mPattern& p, bool refrain) {
  PatternEditor e(p);
  const Lines& lines = refrain ? kChorus : kHook;
  WriteHarmonyBed(e, refrain ? kRefrain : kVerse, 28, 48, 30);
  WriteGroove(e, kOpenBeat, refrain);
  if (!refrain) {
    Crash(e, 0, 52);
    WriteTomFill(e, 3);
  }
  for (int bar = 0; bar < 4; ++bar) {
    WriteLead(e, bar, lines[bar], 42, 0);
    WriteHarmony(e, bar, lines[bar], 26);
  }
}

void Finale(S3mPattern& p) {
  PatternEditor e(p);
  for (int bar = 0; bar < 2; ++bar) {
    WritePad(e, bar, kEnding[bar], 30);
    WriteBassEighths(e, bar, kEnding[bar], 52);
    WriteArpeggio(e, bar, kEnding[bar], 22);
    WriteKick(e, bar, Kick::kDriving, 60);
    WriteSnare(e, bar, Snare::kBackbeat, 52);
    WriteHats(e, bar, Hats::kOpen, 30);
    WriteLead(e, bar, kHook[bar], 44, 16);
  }
  // Third bar: the drums drop out, the lead climbs to the last note.
  WritePad(e, 2, kEnding[2], 32);
  WriteBassGlide(e, 2, kEnding[2], kEnding[3], 50);
  WriteHats(e, 2, Hats::kEighths, 20);
  WriteArpeggio(e, 2, kEnding[2], 20);
  WriteLead(e, 2, "B4 . . . D5 . . . G5 . . . . . . .", 44, 16);
  // Last bar: one final chord under a crash, slowing down and fading away.
  WritePad(e, 3, kEnding[3], 36);
  e.Note(48, kBassChannel, kEnding[3].bass, kBass, 52);
  e.Note(48, kKickChannel, Pitch("C4"), kKick, 60);
  e.Note(48, kArpChannel, Pitch("A5"), kPluck, 30);
  e.Note(48, kLeadChannel, Pitch("A5"), kLead, 44);
  e.Note(48, kFxChannel, Pitch("C4"), kCrash, 52);
  e.Effect(48, kFxChannel, 'T', 112);
  e.Effect(52, kFxChannel, 'T', 100);
  e.Effect(56, kFxChannel, 'T', 88);
  e.Effect(60, kFxChannel, 'T', 76);
  for (int row = 49; row < 64; ++row) {
    for (int v = 0; v < 3; ++v) e.Effect(row, kPadChannel + v, 'D', 0xF4);
    e.Effect(row, kBassChannel, 'D', 0xF6);
    e.Effect(row, kLeadChannel, row < 50 ? 'H' : 'K', row < 50 ? 0x43 : 0x01);
    e.Effect(row, kEchoChannel, 'D', 0x01);
  }
  e.Effect(63, kPadChannel, 'S', 0xC2);
}

}  // namespace

std::vector<uint8_t> ComposeSong() {
  S3mSong song;
  song.title = "veska";
  song.speed = 6;
  song.tempo = 125;
  song.globalVolume = kGlobalVolume;
  song.channels = kChannelCount;
  // kick, snare, hats, bass, pad x3, lead, arpeggio, echo, effects
  song.pan = {7, 8, 10, 7, 3, 12, 7, 5, 10, 11, 7};
  song.samples = SynthesiseInstruments();
  song.patterns.resize(14);
  Intro(song.patterns[0], 0);
  Intro(song.patterns[1], 1);
  Rise(song.patterns[2], 0);
  Rise(song.patterns[3], 1);
  for (int v = 0; v < 5; ++v) Main(song.patterns[4 + v], v);
  Break(song.patterns[9]);
  Build(song.patterns[10]);
  Climax(song.patterns[11], false);
  Climax(song.patterns[12], true);
  Finale(song.patterns[13]);
  for (int i = 0; i < 14; ++i) song.orders.push_back(static_cast<uint8_t>(i));
  return WriteS3m(song);
}

}  // namespace assetgen
