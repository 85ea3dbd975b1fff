// MapS3mEffect: an S3M command and info byte to an internal effect and parameter.
#include "loader/load_s3m.h"
#include "player/player_state.h"

namespace veska {

namespace {
constexpr uint8_t kCommandS = 19;
constexpr uint8_t kMapSize = 29;
}  // namespace

MappedEffect MapS3mEffect(uint8_t command, uint8_t info) {
  MappedEffect mapped{command, info};
  if (command == kCommandS) {
    const uint8_t x = info >> 4;
    const uint8_t y = info & 0x0F;
    switch (x) {
      case 0x0:
      case 0x8:
      case 0xC:
      case 0xD:
      case 0xE:
        return {kEffectExtended, info};
      case 0x2:  // set finetune, as E5y
        return {kEffectExtended, static_cast<uint8_t>(0x50 + y)};
      case 0xB:  // pattern loop, as E6y
        return {kEffectExtended, static_cast<uint8_t>(0x60 + y)};
      default:  // left untranslated; the engine ignores it
        return {kEffectPortaDownExtraFine, info};
    }
  }
  if (command < kMapSize) mapped.effect = s3mEffectMap[command];
  // Unsupported commands become the extended sub-command 0, which does nothing.
  if (mapped.effect == kEffectNone) return {kEffectExtended, static_cast<uint8_t>(command & 0x0F)};
  return mapped;
}

}  // namespace veska
