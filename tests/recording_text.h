// A recording's text as the tests compare it.
#pragma once

#include <regex>
#include <string>

namespace vq::testing {

// The text with its times left out, so that what happened compares
// whatever the clock said: the lines that tell only times (`pass N at MS`,
// pauses, stalls) go, every other line loses its " at MS", and the closing
// record its " time MS".
inline std::string WithoutTimes(const std::string& text) {
  static const std::regex only_times(R"(^pass \d+( (pause|stall) \d+)? at \d+\n)", std::regex::multiline);
  static const std::regex at(R"( at \d+$)", std::regex::multiline);
  static const std::regex time(R"( time \d+ screen )");
  std::string shown = std::regex_replace(text, only_times, "");
  shown = std::regex_replace(shown, at, "");
  return std::regex_replace(shown, time, " screen ");
}

}  // namespace vq::testing
