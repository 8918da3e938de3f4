// What the program shows of a file's bytes, names and lines at the terminal.
#include "host/terminal_text.h"

#include <gtest/gtest.h>

namespace vq::host {
namespace {

TEST(TerminalText, PrintableAsciiStaysAndEveryOtherByteIsShownInHex) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"game.rec: line 10 ~ 'x' #1 \\ ok", "game.rec: line 10 ~ 'x' #1 \\ ok"},
      {"\x1b[2K\rgame.rec: matches", "\\x1b[2K\\x0dgame.rec: matches"},
      {std::string_view("a\0b", 3), "a\\x00b"},
      {"tab\there\nnext", "tab\\x09here\\x0anext"},
      {"\x7f\x80\x9b\xff", "\\x7f\\x80\\x9b\\xff"},
      {"M\xc3\xa4rz", "M\\xc3\\xa4rz"},        // UTF-8 too
      {"\xe2\x80\xae" "cer.exe", "\\xe2\\x80\\xaecer.exe"},  // a right-to-left override
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(c.text), c.shown) << c.shown;
    // The backslash is printable and stays as it is, so the escaped form holds nothing left to
    // escape. It also means that a shown \x1b may have been those four characters in the input.
    EXPECT_EQ(Escaped(Escaped(c.text)), Escaped(c.text)) << "escaping twice changes nothing";
  }
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  const std::string shown = Escaped(every);
  // The 95 bytes from 0x20 to 0x7e take one character each and the other 161 take four, 739 in
  // all.
  EXPECT_EQ(shown.size(), 95 + 161 * 4u);
  for (const char c : shown) EXPECT_TRUE(c >= ' ' && c <= '~') << int(c);
}

}  // namespace
}  // namespace vq::host
