/*
 * Checks the global lookup tables at chosen entries and the waves also for periodicity; each test
 * runs the fill functions before reading.
 */
#include "presentation/tables.h"

#include <gtest/gtest.h>

namespace veska {
namespace {

TEST(Tables, StepAndCentreEntries) {
  FillStepTable();
  FillCentreTable();
  struct Case {
    int index;
    uint16_t step;
    uint8_t centre;
  };
  // Steps are 12800 / index with the fraction dropped: 12800 / 3 gives 4266. Centres stay 0 from
  // index 100 on.
  for (const Case& c :
       {Case{1, 12800, 159}, Case{2, 6400, 157}, Case{3, 4266, 156}, Case{50, 256, 81},
        Case{99, 129, 2}, Case{100, 128, 0}, Case{126, 101, 0}, Case{200, 64, 0}}) {
    EXPECT_EQ(stepTable[c.index], c.step) << c.index;
    EXPECT_EQ(centreTable[c.index], c.centre) << c.index;
  }
  // Index 0 is reached (level 0, row 0): a usable step and the widest margin.
  EXPECT_EQ(stepTable[0], 12800);
  EXPECT_EQ(centreTable[0], 160);
}

TEST(Tables, WavesAreEightRoundedPeriodsOfAmplitude32) {
  FillWaveTables();
  EXPECT_EQ(sineTable[0], 0);
  // 32 * sin(2 * pi / 128) is about 1.57, so truncating instead of rounding would give 1.
  EXPECT_EQ(sineTable[1], 2);
  EXPECT_EQ(sineTable[32], 32);
  EXPECT_EQ(sineTable[96], -32);
  EXPECT_EQ(cosineTable[0], 32);
  EXPECT_EQ(cosineTable[64], -32);
  EXPECT_EQ(cosineTable[1024], 32);
  // The bound keeps i + 128 from passing kWaveLast.
  for (int i = 0; i + 128 <= kWaveLast; ++i) {
    ASSERT_EQ(sineTable[i], sineTable[i + 128]) << i;
    ASSERT_EQ(cosineTable[i], cosineTable[i + 128]) << i;
    // Cosine leads sine by a quarter period, 32 of 128 entries.
    ASSERT_EQ(cosineTable[i], sineTable[i + 32]) << i;
  }
}

}  // namespace
}  // namespace veska
