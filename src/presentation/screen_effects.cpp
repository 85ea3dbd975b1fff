// The screen effects, each drawing one frame straight into the VGA frame memory: the zoom
// that blends the picture in, the plasma (whole, under the picture, or masked by it), the
// picture overlay and the melt.
#include "presentation/screen_effects.h"

#include <cstring>

#include "platform/video.h"
#include "player/player_state.h"
#include "presentation/display.h"
#include "presentation/tables.h"

namespace veska {

// The zoom: the picture sampled at a level, blended with the screen, lines copied twice.

uint8_t lineBuffer[kLineBytes + kScreenWidth];

namespace {

constexpr uint32_t kWindowBytes = platform::kFrameMemoryBytes;
constexpr uint16_t kLastScreenRow = kScreenHeight - 1;

// The sampling step is the same for every line of a frame, and so are the line's length and
// the picture column behind each of its pixels: worked out once a frame.
uint16_t sampleColumn[kLineBytes];
// One line's picture pixels.
uint8_t lineSamples[kLineBytes];

// Copies count bytes to the frame memory from offset dest on, wrapping at the window's end.
void CopyToWindow(uint8_t* frame, uint16_t dest, const uint8_t* from, uint16_t count) {
  if (dest + count <= kWindowBytes) {
    std::memcpy(frame + dest, from, count);
    return;
  }
  for (uint16_t k = 0; k < count; ++k) frame[static_cast<uint16_t>(dest + k)] = from[k];
}

void CopyLineInto(uint8_t* frame, uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset) {
  if (sourceOffset > kLineBytes) sourceOffset = 0;
  const uint16_t dest = static_cast<uint16_t>((destRow + 1) * kScreenWidth + destColumn);
  CopyToWindow(frame, dest, lineBuffer + sourceOffset, kScreenWidth);
}

// lineBuffer[i] := (screen byte at rowStart + i + picture sample i) / 2 for first <= i < end.
void BlendLine(const uint8_t* frame, uint16_t rowStart, uint16_t first, uint16_t end) {
  if (rowStart + end <= kWindowBytes) {
    const uint8_t* screen = frame + rowStart;
    for (uint16_t i = first; i < end; ++i) {
      lineBuffer[i] = static_cast<uint8_t>((screen[i] + lineSamples[i]) >> 1);
    }
    return;
  }
  // A row above the screen whose offset wrapped to the window's end.
  for (uint16_t i = first; i < end; ++i) {
    const uint8_t s = frame[static_cast<uint16_t>(rowStart + i)];
    lineBuffer[i] = static_cast<uint8_t>((s + lineSamples[i]) >> 1);
  }
}

}  // namespace

void CopyLine(uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset) {
  CopyLineInto(platform::FrameMemory(), destRow, destColumn, sourceOffset);
}

void ZoomBlend(uint16_t level) {
  if (level > kLastLevel) level = kLastLevel;
  uint8_t* frame = platform::FrameMemory();
  std::memset(lineBuffer, 0, kScreenWidth);
  const uint16_t step = stepTable[level];
  const uint8_t margin = centreTable[level];
  const uint16_t shift = static_cast<uint16_t>(2 * effectTime);
  // Every line has as many pixels as steps fit in the screen's width (at most 640 for the
  // smallest step, 64); pixel i samples picture column (i * step) / 128.
  uint16_t pixels = 0;
  for (uint16_t u = 0; (u >> 7) < kScreenWidth; u = static_cast<uint16_t>(u + step)) {
    sampleColumn[pixels++] = static_cast<uint16_t>(u >> 7);
  }
  // The copies take 320 bytes from these offsets; short lines wrap to large values, which
  // CopyLine takes as 0.
  const uint16_t firstOffset = static_cast<uint16_t>(pixels - 318) >> 2;
  const uint16_t secondOffset = static_cast<uint16_t>(pixels - 320) >> 2;
  // The pixels a copied line needs: what the two copies take, or the whole line when it is
  // shorter than the screen (the copies then start at 0).
  const uint16_t copiedFirst = secondOffset > kLineBytes ? 0 : secondOffset;
  const uint16_t copiedEnd = pixels < kScreenWidth ? pixels : firstOffset + kScreenWidth;
  uint16_t v = 0;
  uint16_t count = 0;
  int sampledRow = -1;  // the picture row in lineSamples
  while ((v >> 7) < kLastScreenRow) {
    // The screen row just above where this line lands; rows above the screen wrap to large
    // values and are skipped.
    const uint16_t blendRow = static_cast<uint16_t>(count - shift);
    const uint16_t followingRow = static_cast<uint16_t>(count + 1 - shift);
    const uint16_t nextV = static_cast<uint16_t>(v + step);
    const bool copied = blendRow < kLastScreenRow || followingRow < kLastScreenRow;
    // A line that reaches no screen row is overwritten by the next before anyone reads it, and
    // so are the pixels the copies leave out; only the last line, which stays in lineBuffer,
    // is made whole.
    const bool lastLine = (nextV >> 7) >= kLastScreenRow;
    if (copied || lastLine) {
      const uint16_t first = lastLine ? 0 : copiedFirst;
      const uint16_t end = lastLine ? pixels : copiedEnd;
      // Lines less than 128 / step apart share a picture row: its samples are kept.
      if ((v >> 7) != sampledRow || lastLine) {
        sampledRow = v >> 7;
        const uint8_t* source = pictureBuffer + sampledRow * kScreenWidth;
        for (uint16_t i = first; i < end; ++i) lineSamples[i] = source[sampleColumn[i]];
      }
      BlendLine(frame, static_cast<uint16_t>(blendRow * kScreenWidth), first, end);
    }
    if (blendRow < kLastScreenRow) CopyLineInto(frame, blendRow, margin, firstOffset);
    if (followingRow < kLastScreenRow) CopyLineInto(frame, followingRow, margin, secondOffset);
    count = static_cast<uint16_t>(count + 2);
    v = nextV;
  }
}

// The plasma.

namespace {

// The wave tables repeat every 128 entries, so reducing an index modulo 1024 gives the same
// value for every index the plasma uses and keeps any other clock inside the table.
int16_t Wave(const int16_t* table, int index) {
  return table[static_cast<uint16_t>(index) % kWaveLast];
}

// One plasma pixel into the frame memory at frame.
inline void PlotPlasma(uint8_t* frame, uint16_t x, uint16_t y) {
  const int t = effectTime;
  const int w = Wave(cosineTable, x + t);
  const int colour = t + Wave(sineTable, t + w) + Wave(sineTable, y + t + w);
  const uint16_t o = static_cast<uint16_t>(y * 2 * kScreenWidth + x);
  frame[o] = static_cast<uint8_t>(colour);
  frame[static_cast<uint16_t>(o + kScreenWidth + 1)] = static_cast<uint8_t>(frame[o] + 1);
}

constexpr uint16_t kPlasmaRows = kScreenHeight / 2;
constexpr int kWavePeriod = 128;

// A plasma pixel's colour is t + (the sine at t + w) + (the sine at y + t + w), w the cosine at
// x + t, everything modulo 256 once it is a colour. It depends on the clock and the wave tables
// alone, and the clock moves only with the song row, so the colours of all 100 rows are worked
// out when the clock has moved and kept for the frames that follow.
uint8_t plasmaColours[kPlasmaRows][kScreenWidth];
int32_t plasmaColoursTime = -1;  // the clock they were worked out for; -1: none

// The sine table again as bytes, modulo 1024 and running on for one screen's rows past its
// end, so that row y of a column is simply the byte y further on from where the column starts.
uint8_t sineBytes[kWaveLast + kPlasmaRows];
uint8_t columnBase[kScreenWidth];
uint16_t columnStart[kScreenWidth];

void WorkOutColours() {
  const int t = effectTime;
  for (int i = 0; i < kWaveLast + kPlasmaRows; ++i) {
    sineBytes[i] = static_cast<uint8_t>(sineTable[i % kWaveLast]);
  }
  for (int x = 0; x < kScreenWidth; ++x) {
    const int w = Wave(cosineTable, x + t);
    columnBase[x] = static_cast<uint8_t>(t + Wave(sineTable, t + w));
    columnStart[x] = static_cast<uint16_t>(t + w) % kWaveLast;
  }
  // The wave tables repeat every 128 entries, so column x + 128 is normally column x again;
  // then each row is made for its first 128 columns and copied on from there.
  int madeColumns = kWavePeriod;
  for (int x = kWavePeriod; x < kScreenWidth; ++x) {
    if (columnBase[x] != columnBase[x - kWavePeriod] ||
        columnStart[x] != columnStart[x - kWavePeriod]) {
      madeColumns = kScreenWidth;
    }
  }
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    uint8_t* colours = plasmaColours[y];
    for (int x = 0; x < madeColumns; ++x) {
      colours[x] = static_cast<uint8_t>(columnBase[x] + sineBytes[columnStart[x] + y]);
    }
    for (int x = madeColumns; x < kScreenWidth; x += kWavePeriod) {
      const int run = kScreenWidth - x < kWavePeriod ? kScreenWidth - x : kWavePeriod;
      std::memcpy(colours + x, colours + x - kWavePeriod, run);
    }
  }
  plasmaColoursTime = t;
}

void UpdateColours() {
  if (plasmaColoursTime != effectTime) WorkOutColours();
}

}  // namespace

void ForgetPlasmaColours() {
  plasmaColoursTime = -1;
}

void PlasmaPixel(uint16_t x, uint16_t y) {
  PlotPlasma(platform::FrameMemory(), x, y);
}

// Row 2y gets the colours, row 2y + 1 the colours + 1 from column 1 on. The last column's
// companion lands on column 0 two rows down, where the next row's first pixel replaces it; the
// last row's lands on the first hidden byte, 64000.
void DrawPlasma() {
  uint8_t* frame = platform::FrameMemory();
  UpdateColours();
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    const uint8_t* colours = plasmaColours[y];
    uint8_t* even = frame + y * 2 * kScreenWidth;
    std::memcpy(even, colours, kScreenWidth);
    uint8_t* below = even + kScreenWidth + 1;
    for (int x = 0; x < kScreenWidth - 1; ++x) below[x] = static_cast<uint8_t>(colours[x] + 1);
  }
  frame[kPictureBytes] = static_cast<uint8_t>(plasmaColours[kPlasmaRows - 1][kScreenWidth - 1] + 1);
}

void DrawMaskedPlasma(bool inside) {
  uint8_t* frame = platform::FrameMemory();
  UpdateColours();
  // The mask is the picture's even row 2y, where the pixel lands on the screen. A clear
  // picture pixel (0) is drawn on when outside.
  const uint8_t drawnWhenClear = inside ? 0 : 0xFF;
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    const uint8_t* colours = plasmaColours[y];
    const uint8_t* mask = pictureBuffer + y * 2 * kScreenWidth;
    uint8_t* even = frame + y * 2 * kScreenWidth;
    // Every byte is stored, the old one where the mask says no, so that the compiler can do
    // sixteen at a time.
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t drawn = mask[x] == 0 ? drawnWhenClear : static_cast<uint8_t>(~drawnWhenClear);
      even[x] = static_cast<uint8_t>((colours[x] & drawn) | (even[x] & ~drawn));
    }
    uint8_t* below = even + kScreenWidth + 1;
    for (int x = 0; x < kScreenWidth - 1; ++x) {
      const uint8_t drawn = mask[x] == 0 ? drawnWhenClear : static_cast<uint8_t>(~drawnWhenClear);
      const uint8_t colour = static_cast<uint8_t>(colours[x] + 1);
      below[x] = static_cast<uint8_t>((colour & drawn) | (below[x] & ~drawn));
    }
    // The last column's companion, two rows down at column 0, before the next row draws there.
    if ((mask[kScreenWidth - 1] != 0) == inside) {
      below[kScreenWidth - 1] = static_cast<uint8_t>(colours[kScreenWidth - 1] + 1);
    }
  }
}

void OverlayPicture() {
  uint8_t* frame = platform::FrameMemory();
  const uint8_t* picture = pictureBuffer;
  // Colour 0 of the picture is transparent. Every byte is stored, the old one where the picture
  // is clear, so that the compiler can do sixteen at a time.
  for (uint16_t o = 0; o < kPictureBytes; ++o) {
    const uint8_t p = picture[o];
    frame[o] = p != 0 ? p : frame[o];
  }
}

// The melt.

namespace {

// One row's old right neighbours less the row number, shifted as the sum below is.
uint32_t rightTerms[kScreenWidth];

}  // namespace

void MeltFrame() {
  uint8_t* frame = platform::FrameMemory();
  // In place from the top left: the left neighbour is already new, the right one still old;
  // the first pixel's left and the last pixel's right neighbour are hidden bytes (65535 and
  // 64000).
  //
  // A pixel is bits 2..9 of its 16-bit sum, and the sum takes in the pixel just made, so each
  // pixel waits for the one before it. The wait is kept short by holding the sum's ten bits at
  // the top of a 32-bit word: there the word's overflow drops the higher bits and the next
  // sum is the next pixel's own terms, shifted alike, plus this word shifted right by two. The
  // bits the shift brings down below the ten never reach them (they stay under 2^22).
  uint32_t sum = static_cast<uint32_t>(frame[platform::kFrameMemoryBytes - 1]) << 24;
  uint8_t stepRow = row;
  uint32_t step = static_cast<uint32_t>(stepTable[stepRow > kLastLevel ? kLastLevel : stepRow])
                  << 22;
  for (uint16_t y = 0; y < kScreenHeight; ++y) {
    uint8_t* line = frame + y * kScreenWidth;
    // The old right neighbours, all read before the row is written.
    for (int x = 0; x < kScreenWidth; ++x) {
      rightTerms[x] = static_cast<uint32_t>(line[x + 1] - y) << 22;
    }
    for (int x = 0; x < kScreenWidth; ++x) {
      // The song moves on while the frame is drawn (in the window the interrupt runs beside
      // this loop): each pixel takes the step of the row playing as it is made.
      const uint8_t currentRow = row;
      if (currentRow != stepRow) {
        stepRow = currentRow;
        step = static_cast<uint32_t>(stepTable[stepRow > kLastLevel ? kLastLevel : stepRow]) << 22;
      }
      sum = step + rightTerms[x] + (sum >> 2);
      line[x] = static_cast<uint8_t>(sum >> 24);
    }
  }
}

}  // namespace veska
