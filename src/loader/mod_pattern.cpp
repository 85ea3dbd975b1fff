// ConvertModPattern: one MOD pattern of four-byte notes into cellBuffer as PatternBlock cells.
#include "loader/load_mod.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

bool modSplitPatterns;

namespace {
constexpr uint32_t kHalfChannels = 4;
}  // namespace

void ConvertModPattern(uint16_t /*pattern*/) {
  // Patterns follow one another in the file, so the current position is this pattern's.
  const uint32_t notes = uint32_t(channelCount) * kRowsPerPattern;
  platform::FileRead(moduleFile, readBuffer, notes * 4);
  PatternCell* cells = reinterpret_cast<PatternCell*>(cellBuffer);
  for (uint32_t i = 0; i < notes; ++i) {
    uint32_t source = i;
    if (modSplitPatterns) {
      // Row r, channel ch of the pattern lies in half ch / 4, at row r, channel ch % 4.
      const uint32_t r = i / channelCount, ch = i % channelCount;
      source = (ch / kHalfChannels) * uint32_t{kRowsPerPattern} * kHalfChannels +
               r * kHalfChannels + ch % kHalfChannels;
    }
    const uint8_t* b = readBuffer + source * 4;
    const uint16_t period = static_cast<uint16_t>((b[0] & 0x0F) << 8 | b[1]);
    PatternCell& cell = cells[i];
    cell.note = period == 0 ? kNoNote : modNoteTable[PeriodToNote(period) - 1];
    cell.instrument = static_cast<uint8_t>((b[0] & 0xF0) | b[2] >> 4);
    cell.volume = kNoVolume;
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    if (cell.effect == 0 && cell.param == 0) cell.effect = kEffectNone;
  }
}

}  // namespace veska
