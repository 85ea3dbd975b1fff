/*
 * Holds the song, channel and sequencing state that the main flow and the timer interrupt share,
 * with the constant tables and three lookups that keep out-of-range input inside them. PlayerTick
 * moves the position variables, and RowEffects redirects them through nextOrderPos, nextRow and
 * jumpPending.
 */
#include "player/player_state.h"

namespace veska {

// One entry for every uint8_t value, so a position that wraps past 255 still indexes inside the
// list.
uint8_t orderList[kOrderListSize];
ChannelState channels[kMaxChannels];
// Record 0 has to stay empty: InstrumentSlot sends numbers it cannot place there.
Instrument instruments[kInstrumentSlots];
uint32_t sampleAddress[kInstrumentSlots];

RelaxedByte orderPos;
RelaxedByte row;
// Back to 0 once it reaches speed; the same PlayerTick call then counts it to 1, which starts the
// row.
uint8_t tick;
// Where the next row comes from: RowEffects sets both to the current place, then jumps, breaks and
// loops overwrite them.
uint8_t nextOrderPos;
uint8_t nextRow;
// At 1, nextRow is already the row to play, so PlayerTick does not add 1 to it.
uint8_t jumpPending;
int16_t speed;
int16_t tempo;
// Extra row lengths to hold the current row: 2 keeps it for three lengths in all, without starting
// its notes again.
int16_t patternDelay;
int16_t loopStartRow;
uint8_t loopRunning;
// Jumps back still to make. A loop count of 2 jumps twice, so the section plays three times.
int16_t loopCount;
int16_t globalVolume = kMaxVolume;
uint8_t playing;
uint8_t loaded;
int16_t patternCount;
int16_t orderCount;
// The number of cells in a pattern row, and so the stride CellAt uses; activeChannels bounds the
// channel passes instead.
int16_t channelCount = 4;
int16_t activeChannels = 4;
int16_t instrumentCount;
uint8_t channelSettings[kMaxChannels];
uint8_t defaultPan[kMaxChannels];
int16_t initialSpeed;
int16_t initialTempo;
int16_t moduleFormat;
uint32_t cardMemoryNext = kFirstSampleAddress;
// Equals the gusRateTable entry for 1 to 14 active voices.
uint16_t gusRateFactor = 7056;

// GusVolumeFor multiplies an entry by 16 and adds 20000, so none may exceed 2845 or the 16-bit
// result overflows.
const uint16_t gusVolumeTable[65] = {
    0,    1246, 1502, 1646, 1758, 1846, 1902, 1958, 2014, 2070, 2102, 2130, 2158,
    2186, 2214, 2242, 2270, 2298, 2326, 2344, 2358, 2372, 2386, 2400, 2414, 2428,
    2442, 2456, 2470, 2484, 2498, 2512, 2526, 2540, 2554, 2568, 2582, 2593, 2600,
    2607, 2614, 2621, 2628, 2635, 2642, 2649, 2656, 2663, 2670, 2677, 2684, 2691,
    2698, 2705, 2712, 2719, 2726, 2733, 2740, 2747, 2754, 2761, 2768, 2775, 2782,
};

// Octave 0; semitone values 12..15 are used by no valid note.
const uint16_t s3mPeriodTable[16] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 1712, 1712, 1712, 1712,
};

// C-4 speeds by MOD finetune nibble (0..7 up, 8..15 = -8..-1).
const uint16_t finetuneSpeedTable[16] = {
    8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757, 7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
};

// Falls by about half every 12 entries. Index 24 holds 428, which modNoteTable turns into 0x40,
// the C-4 note.
const uint16_t modPeriodTable[60] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56,
};

// Octaves 2 to 6, entry for entry with modPeriodTable.
const uint8_t modNoteTable[60] = {
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x30, 0x31, 0x32,
    0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x5B, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
};

// Groups of four: the outer two channels sit on one side of the middle pan 7, the inner two on the
// other.
const uint8_t modDefaultPan[kMaxChannels] = {
    3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3,
    3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3,
};

const uint8_t s3mDefaultPan[kMaxChannels] = {
    3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12,
    3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12,
};

// Index = S3M effect byte (1 = A .. 26 = Z); 255 = not supported. S is handled by the loader.
const uint8_t s3mEffectMap[29] = {
    255,                                                        // 0
    16,  11,  13,  21, 17,  18,  3,  4,   255, 0,   6, 5, 255,  // A..M
    255, 9,   255, 22, 255, 255, 15, 255, 23,  255, 8,          // N..X
    255, 255,                                                   // Y, Z
    255, 255,                                                   // 27, 28
};

// 16 x the card's output rate in hundreds of Hz, truncated; index = active voices.
const uint16_t gusRateTable[33] = {
    0,    7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056,
    7056, 7056, 7056, 7056, 6576, 6160, 5808, 5488, 5184, 4928, 4704,
    4480, 4288, 4112, 3936, 3792, 3648, 3520, 3392, 3280, 3184, 3072,
};

// Values stay within -64..64. The sine starts at 0, but the ramp and the square start at their
// negative end.
const int8_t vibratoTables[kVibratoWaveforms][kVibratoSteps] = {
    {
        0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,  61,  63,  64,
        64,  64,  63,  61,  59,  56,  53,  49,  45,  41,  36,  30,  24,  19,  12,  6,
        0,   -6,  -12, -19, -24, -30, -36, -41, -45, -49, -53, -56, -59, -61, -63, -64,
        -64, -64, -63, -61, -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6,
    },
    {
        -63, -61, -59, -57, -55, -53, -51, -49, -47, -45, -43, -41, -39, -37, -35, -33,
        -31, -29, -27, -25, -23, -21, -19, -17, -15, -13, -11, -9,  -7,  -5,  -3,  -1,
        1,   3,   5,   7,   9,   11,  13,  15,  17,  19,  21,  23,  25,  27,  29,  31,
        33,  35,  37,  39,  41,  43,  45,  47,  49,  51,  53,  55,  57,  59,  61,  63,
    },
    {
        -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64,
        -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64,
        64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,
        64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,
    },
};

uint16_t GusVolumeFor(uint16_t volume) {
  // A volume or global volume above 64 counts as 64.
  const unsigned v = volume > kMaxVolume ? kMaxVolume : volume;
  // A negative value must become 0 before the unsigned conversion, which would turn it into a huge
  // index.
  const unsigned g = globalVolume < 0            ? 0u
                     : globalVolume > kMaxVolume ? kMaxVolume
                                                 : static_cast<unsigned>(globalVolume);
  // Volume 32 at global volume 64 picks entry 32: 2526 * 16 + 20000 = 60416. Volume 0 gives 20000,
  // not 0.
  return static_cast<uint16_t>(gusVolumeTable[v * g / kMaxVolume] * volumeScale + 20000);
}

uint8_t InstrumentSlot(uint8_t number) {
  // 99 is the highest number kept; 100 and above become 0.
  return number < kInstrumentSlots ? number : 0;
}

PatternCell CellAt(const PatternCell* block, uint8_t r, int channel) {
  // activeChannels may exceed channelCount; the extra channels then read empty cells rather than
  // the next row's.
  if (block == nullptr || r >= kRowsPerPattern || channel >= channelCount) return kEmptyCell;
  // Cells lie row by row: with 4 channels, row 2, channel 1 is cell 9.
  return block[r * channelCount + channel];
}

}  // namespace veska
