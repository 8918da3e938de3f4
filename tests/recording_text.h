// A recording's text as the tests compare it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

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

// `text` with the first `from` made `to`; a test that asks for a `from`
// the text lacks fails.
inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What a recording written into the temporary file `out` holds; closes it.
inline std::string ReadBackAndClose(std::FILE* out) {
  std::rewind(out);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  std::fclose(out);
  return text;
}

}  // namespace vq::testing
