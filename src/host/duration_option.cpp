/*
 * Reads durations in seconds and ties them to command-line options. AddDurationOption registers a
 * callback that hands the text to ParseDuration, stores the result in the caller's optional, and
 * turns a failure into the error type CLI11 expects. An option that is not given leaves the
 * optional untouched.
 */
#include "host/duration_option.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace host {

namespace {

std::string Number(double value) {
  char text[32];
  // Ten significant digits without trailing zeros: 60 prints as "60", not "60.000000".
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string RangeText(DurationRange range) {
  return "from " + Number(range.min) + (range.minAllowed ? "" : " (not included)") + " to " +
         Number(range.max);
}

}  // namespace

double ParseDuration(std::string_view text, std::string_view option, DurationRange range) {
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // Unlike strtod, from_chars ignores the locale and skips no leading spaces. Comparing end with
  // last refuses leftovers such as the s in 5s.
  const auto [end, error] = std::from_chars(first, last, value);
  const bool number = !text.empty() && error == std::errc() && end == last;
  // Written so that nan fails every comparison and infinities fall outside the range.
  const bool inRange =
      number && value <= range.max && (range.minAllowed ? value >= range.min : value > range.min);
  if (!inRange) {
    // Overlong text (a 400-digit number, say) is shown cut short.
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    throw std::invalid_argument(std::string(option) + ": " + (shown.empty() ? "''" : shown) +
                                " is not a number of seconds " + RangeText(range));
  }
  return value;
}

CLI::Option* AddDurationOption(CLI::App& app, const std::string& name,
                               std::optional<double>& target, const std::string& description,
                               DurationRange range) {
  return app
      .add_option_function<std::string>(
          name,
          [&target, name, range](const std::string& text) {
            try {
              target = ParseDuration(text, name, range);
            } catch (const std::invalid_argument& e) {
              throw CLI::ValidationError(e.what());
            }
          },
          description)
      ->type_name("SECONDS");
}

}  // namespace host
