// Durations on the command line (--seconds and the like): a plain number of seconds, checked
// as a number. nan, infinities and values past what the virtual clock and the sample counters
// can hold are refused with the range in the message, instead of wrapping to nonsense later.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace host {

// The longest duration any option takes: 1000000 s (11.6 days). Far inside the 64-bit tick
// count of the virtual clock and the frame counters at 192 kHz, with room for the margins
// the runs add to it.
constexpr double kMaxDurationSeconds = 1e6;

struct DurationRange {
  double min = 0;
  bool minAllowed = false;  // false: the duration must be more than min
  double max = kMaxDurationSeconds;
};

// A duration that must be more than 0 (a length, a cut).
constexpr DurationRange kPositiveDuration{0, false, kMaxDurationSeconds};
// A duration that may be 0 (a start time).
constexpr DurationRange kDurationFromZero{0, true, kMaxDurationSeconds};

// Seconds from text such as "90", "2.5" or "1e3"; nothing may follow the number. Throws
// std::invalid_argument with a message naming the option, the text and the range, e.g.
// "--seconds: nan is not a number of seconds from 0 (not included) to 1000000".
double ParseDuration(std::string_view text, std::string_view option,
                     DurationRange range = kPositiveDuration);

// A CLI11 option taking a duration checked by ParseDuration; a bad value is a usage error.
CLI::Option* AddDurationOption(CLI::App& app, const std::string& name,
                               std::optional<double>& target, const std::string& description,
                               DurationRange range = kPositiveDuration);

}  // namespace host
