// The parts of the arrangement: drums, bass, pad, arpeggios and lead lines, each written into
// a pattern bar by bar (four bars of 16 rows per pattern).
#pragma once
#include <array>
#include <string_view>

#include "score.h"

namespace assetgen {

enum Channel : int {
  kKickChannel,
  kSnareChannel,
  kHatChannel,
  kBassChannel,
  kPadChannel,  // three channels, one per chord voice
  kLeadChannel = kPadChannel + 3,
  kArpChannel,
  kEchoChannel,
  kFxChannel,
  kChannelCount,
};

constexpr int kBarRows = 16;

struct Chord {
  int bass;                // root in the bass octave
  std::array<int, 3> pad;  // close voicing around middle C
  uint8_t arpeggio;        // J parameter: the chord's third and fifth above the root
  int arpRoot;
};

using Progression = std::array<Chord, 4>;
using Lines = std::array<std::string_view, 4>;

Chord ChordNamed(std::string_view name);  // "Am", "F", "C", "G", "Dm", "E", "Em"
Progression Chords(std::string_view a, std::string_view b, std::string_view c, std::string_view d);

enum class Kick { kNone, kHalf, kFour, kDriving };
enum class Snare { kNone, kBackbeat, kEighths, kSixteenths };
enum class Hats { kNone, kEighths, kSixteenths, kOpen };

void WriteKick(PatternEditor& e, int bar, Kick style, int volume);
void WriteSnare(PatternEditor& e, int bar, Snare style, int volume);
// A roll over the second half of the bar, in place of what the snare had there.
void WriteSnareFill(PatternEditor& e, int bar);
// Toms falling over the last two beats of the bar, on the effects channel.
void WriteTomFill(PatternEditor& e, int bar);
void WriteHats(PatternEditor& e, int bar, Hats style, int volume);
// Driving eighths with the octave on the off-beats, cut short for bounce.
void WriteBassEighths(PatternEditor& e, int bar, const Chord& chord, int volume);
// A whole note that glides into the next chord's root over the last beat.
void WriteBassGlide(PatternEditor& e, int bar, const Chord& chord, const Chord& next, int volume);
void WritePad(PatternEditor& e, int bar, const Chord& chord, int volume);
// A music-box figure through the chord tones, one eighth each.
void WriteChordFigure(PatternEditor& e, int bar, const Chord& chord, int volume);
// Chord arpeggios on eighths, panned back and forth.
void WriteArpeggio(PatternEditor& e, int bar, const Chord& chord, int volume);
// A lead line; long notes get a delayed vibrato. The echo channel repeats it three rows later,
// quieter and on the other side (echo volume 0: no echo).
void WriteLead(PatternEditor& e, int bar, std::string_view tokens, int volume, int echoVolume);
// The same line a diatonic third lower on the echo channel.
void WriteHarmony(PatternEditor& e, int bar, std::string_view tokens, int volume);

}  // namespace assetgen
