// Row start's working values for one channel, and the note-start effects that act on them.
#pragma once
#include <cstdint>

#include "player/player_state.h"

namespace veska {

enum class NoteAction : uint8_t {
  kStart,  // the voice starts from the sample's beginning or offset
  kHold,   // the voice keeps playing; only its volume is ramped
  kDelay,  // nothing goes to the card; a note delay starts the note later
};

struct NoteStart {
  uint8_t channel;
  PatternCell cell;
  NoteAction action;
  uint32_t startOffset;  // byte offset into the sample
  uint16_t note;
  uint16_t volume;
  uint8_t instrument;
  uint32_t c4Speed;
  uint16_t frequency;
};

// Volume column, sample offset, set volume, immediate note cut and note delay.
void NoteStartEffects(NoteStart& start);

}  // namespace veska
