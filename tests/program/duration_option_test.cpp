// Durations on the command line are checked as numbers: what the clock cannot hold is refused
// with the range, and what it can is taken exactly.
#include "host/duration_option.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Exact comparison is sound here because 90, 2.5 and 1000 are all representable in a double.
TEST(DurationOption, TakesPlainSecondsInRange) {
  EXPECT_EQ(host::ParseDuration("90", "--seconds"), 90.0);
  EXPECT_EQ(host::ParseDuration("2.5", "--seconds"), 2.5);
  EXPECT_EQ(host::ParseDuration("1e3", "--seconds"), 1000.0);
  // The upper bound belongs to the range: 1000000 passes, while 1000000.5 is refused below.
  EXPECT_EQ(host::ParseDuration("1000000", "--seconds"), host::kMaxDurationSeconds);
  EXPECT_EQ(host::ParseDuration("0", "--start", host::kDurationFromZero), 0.0);
}

TEST(DurationOption, RefusesWhatIsNoDurationNamingOptionTextAndRange) {
  // NaN is false in every ordered comparison, so a check that only rejects values below or above
  // the range would let it through; 400 nines overflow a double.
  const std::string refused[] = {"nan",  "NaN",       "inf", "-inf", "infinity",
                                 "1e14", "1000000.5", "0",   "-0",   "-1",
                                 "",     "2s",        " 2",  "0x10", std::string(400, '9')};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    try {
      host::ParseDuration(text, "--seconds");
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining texts are
      // still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      const std::string message = e.what();
      // Searching backwards from position 0 can match only at the very start, making this a prefix
      // check.
      EXPECT_EQ(message.rfind("--seconds: ", 0), 0u) << message;
      EXPECT_NE(message.find("from 0 (not included) to 1000000"), std::string::npos) << message;
      EXPECT_LT(message.size(), 120u) << "the message stays one readable line";
    }
  }
  EXPECT_THROW(host::ParseDuration("-0.5", "--start", host::kDurationFromZero),
               std::invalid_argument);
}

}  // namespace
