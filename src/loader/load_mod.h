// The MOD loader: the file's headers as they lie in the file, and the loader's steps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace veska {

// One sample header. Lengths and loop points count big-endian 16-bit words.
struct ModSampleHeader {
  char name[22];
  uint8_t lengthWords[2];
  uint8_t finetune;  // low nibble: 0..7 up, 8..15 = -8..-1
  uint8_t volume;
  uint8_t loopStartWords[2];
  uint8_t loopLengthWords[2];
};
static_assert(sizeof(ModSampleHeader) == 30);
static_assert(offsetof(ModSampleHeader, lengthWords) == 22 &&
              offsetof(ModSampleHeader, finetune) == 24 && offsetof(ModSampleHeader, volume) == 25);
static_assert(offsetof(ModSampleHeader, loopStartWords) == 26 &&
              offsetof(ModSampleHeader, loopLengthWords) == 28);

constexpr uint16_t kModMaxPatterns = 128;

// The header of the 31-sample format; the patterns follow it.
struct ModHeader {
  char title[20];
  ModSampleHeader samples[31];
  uint8_t songLength;
  uint8_t restart;
  uint8_t orders[kModMaxPatterns];
  char signature[4];  // "M.K.", "6CHN", "FLT8", ...
};
static_assert(sizeof(ModHeader) == 1084);
static_assert(offsetof(ModHeader, samples) == 20 && offsetof(ModHeader, songLength) == 950 &&
              offsetof(ModHeader, orders) == 952 && offsetof(ModHeader, signature) == 1080);

// The header of the old 15-sample format, which has no signature.
struct ModOldHeader {
  char title[20];
  ModSampleHeader samples[15];
  uint8_t songLength;
  uint8_t restart;
  uint8_t orders[kModMaxPatterns];
};
static_assert(sizeof(ModOldHeader) == 600);
static_assert(offsetof(ModOldHeader, songLength) == 470 && offsetof(ModOldHeader, orders) == 472);

// The loader reads this much whatever the format: a file shorter than it is no module.
constexpr uint32_t kModHeaderBytes = sizeof(ModHeader);

// The header of the last MOD file loaded, as read (the 31-sample form; a 15-sample file's
// header is its first 600 bytes).
extern ModHeader modHeader;

// FLT8 stores each 8-channel pattern as two 4-channel ones: channels 0..3, then 4..7.
extern bool modSplitPatterns;

void LoadMod(const char* path);
void ReadModHeader();
void ReadModSamples();
void ConvertModPattern(uint16_t pattern);
// Index 1..60 into modPeriodTable and modNoteTable of the note nearest to a period above 0.
uint16_t PeriodToNote(uint16_t period);
void UploadModSample(uint16_t instrument);

}  // namespace veska
