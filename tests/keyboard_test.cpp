/*
 * Checks how key presses become strings of no, one or two bytes, and how a poll hands them out.
 * The first tests compare key strings directly; the PollKey tests load a Rig's machine with input
 * and then poll its platform. A poll gives the next key or an empty string, or ends the program,
 * which RunCatching reports as Ended.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vq {
namespace {

using testing::Ending;
using testing::Rig;
using testing::RunCatching;

// Keeps the length, so a key with a zero byte, such as "\0H", is compared in full.
std::string Bytes(const KeyString& k) { return std::string(k.view()); }

// Character 0, or 224 or 240 with a scan code, becomes a zero byte and the scan code. Otherwise
// the character stands alone, as 224 does with scan 0.
TEST(TranslateKey, PcKeysBecomeTheirKeyStrings) {
  const struct {
    host::PcKey key;
    std::string expected;
  } cases[] = {
      {{'8', 72}, "8"},                       // keypad 8 with Num Lock on
      {{' ', 57}, " "},
      {{27, 1}, "\x1b"},
      {{'S', 31}, "S"},
      {{3, 46}, "\x03"},                      // Ctrl-C is a key
      {{0, 72}, std::string("\0H", 2)},       // keypad 8 with Num Lock off, or Up
      {{224, 72}, std::string("\0H", 2)},     // the grey Up key: the marker is dropped
      {{240, 83}, std::string("\0S", 2)},
      {{224, 0}, "\xe0"},                     // a real character 224 stays one
      {{0, 59}, std::string("\0;", 2)},       // F1
      {{0, 134}, std::string("\0\x86", 2)},   // F12
      {{0, 0}, std::string("\0\0", 2)},       // Ctrl-Break
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(TranslateKey(c.key)), c.expected)
        << "character " << int(c.key.character) << " scan " << int(c.key.scan);
  }
}

TEST(KeyStringEquality, ComparesLengthAndEveryByte) {
  // Scan code 83 is also the code of 'S', so only the leading zero byte tells Del from that
  // letter.
  const KeyString del = TranslateKey({0, 83});
  EXPECT_FALSE(del == "S") << "Del is not S";
  EXPECT_TRUE(KeyString::Character('S') == "S");
  EXPECT_FALSE(KeyString::Character('s') == "S") << "case-sensitive";
  EXPECT_TRUE(KeyString() == "");
  EXPECT_TRUE(KeyString().empty());
  EXPECT_TRUE(KeyString::OfCode(27) == EscapeKey);
}

TEST(PollKey, ReturnsQueuedKeysInArrivalOrderThenEmpty) {
  Rig rig;
  rig.machine.keyboard().Type("86 ");
  rig.machine.keyboard().Press({0, 80});
  EXPECT_EQ(Bytes(rig.platform.PollKey()), "8");
  EXPECT_EQ(Bytes(rig.platform.PollKey()), "6");
  EXPECT_EQ(Bytes(rig.platform.PollKey()), " ");
  EXPECT_EQ(Bytes(rig.platform.PollKey()), std::string("\0P", 2));
  EXPECT_TRUE(rig.platform.PollKey().empty());
  EXPECT_TRUE(rig.platform.PollKey().empty());
  EXPECT_EQ(rig.machine.clock().Now(), host::Time::zero()) << "a poll never waits";
}

TEST(PollKey, ReadsOneByteAPollFromARedirectedInputAndEndsAtItsEnd) {
  Rig rig;
  auto& console = rig.machine.console();
  console.input_redirected = true;
  // The length is given so that the zero byte counts as input: it is the fourth key, and only the
  // fifth poll meets the end.
  console.input = std::string("s\r\n\0", 4);
  rig.machine.keyboard().Type("x");  // the window's keys do not count now
  std::string got;
  for (int i = 0; i < 4; ++i) got += Bytes(rig.platform.PollKey());
  EXPECT_EQ(got, std::string("s\r\n\0", 4));
  EXPECT_EQ(RunCatching([&] { rig.platform.PollKey(); }).kind, Ending::Ended);
}

TEST(PollKey, AClosedWindowEndsTheProgramLikeEscape) {
  Rig rig;
  // No key is queued, so without this request the poll would just return empty.
  rig.machine.RequestEnd();
  EXPECT_EQ(RunCatching([&] { rig.platform.PollKey(); }).kind, Ending::Ended);
}

}  // namespace
}  // namespace vq
