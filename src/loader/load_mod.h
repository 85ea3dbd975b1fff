// The MOD loader and its steps.
#pragma once
#include <cstdint>

namespace veska {

constexpr uint32_t kModHeaderBytes = 1084;
constexpr uint16_t kModMaxPatterns = 128;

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
