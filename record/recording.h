// A recorded game as text: what the player did at which point of the game,
// and how the game ended. One line each, so that a person can read it and
// diff can compare two:
//
//   vorquoda recording 1
//   program vorquoda 1.0.0
//   input console
//   output console
//   picture bytes 163391 fingerprint 5a1f03c29e7d4b60
//   title key s
//   pass 212 key 8
//   pass 700 key space x3
//   gameover key escape
//   closing status 0 score 50 passes 27012 tones 1890 screen 0c1d... output 8e2a...
//
// Events: `pass N key K` (the main loop's poll N returned K; `xR` repeats it
// on the next R - 1 polls), `title key K` and `gameover key K` (the next poll
// of that wait returned K), `... end input` (that poll found the end of the
// redirected input), `pass N end quit` (an end request noticed after N
// passes), `title end quit`, `gameover end quit`, `tone T end quit` (an end
// request cut the wait of tone request T short).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"
#include "platform/play_seam.h"

namespace vq::record {

inline constexpr std::string_view kFormatName = "vorquoda recording";
inline constexpr uint32_t kFormatVersion = 1;
// Counts go up to this.
inline constexpr uint64_t kLargestCount = uint64_t{1} << 32;
// A key repeated on consecutive polls goes on one line up to this many
// times, so that the work a recording asks for stays in step with its size.
inline constexpr uint64_t kLongestRepeat = 1000;
// A recording larger than this is refused unread.
inline constexpr size_t kLargestFile = size_t{16} << 20;
// The game's one picture file, and how much of it a recording pins: far
// more than any picture takes.
inline constexpr std::string_view kPictureFile = "quoda";
inline constexpr uint64_t kLargestPicture = uint64_t{64} << 20;

// FNV-1a over 64 bits, and how many bytes went in.
class Fingerprint {
 public:
  void Add(std::span<const uint8_t> bytes);
  void Add(std::string_view bytes);
  uint64_t value() const { return value_; }
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325;
  uint64_t bytes_ = 0;
};

// Sixteen lower-case hex digits.
std::string HexOf(uint64_t value);

struct Header {
  std::string program_version;
  bool input_redirected = false;
  bool output_redirected = false;
  uint64_t picture_bytes = 0;  // the whole picture file's, read by the game or not
  uint64_t picture_fingerprint = Fingerprint().value();
};

struct Event {
  enum class What : uint8_t { Key, InputEnd, Quit };
  PlayPoint at;
  What what = What::Key;
  KeyString key;
  uint64_t repeat = 1;  // a key taken by this many polls in a row
  int line = 0;         // where it stands in the file
  bool ends() const { return what != What::Key; }
};

struct Failure {
  std::string location;  // "0003:01A2"
  std::string message;   // "Input past end of file"
  friend bool operator==(const Failure&, const Failure&) = default;
};

struct Closing {
  int status = 0;
  std::string score;
  uint64_t passes = 0;
  uint64_t tones = 0;
  uint64_t screen = 0;  // fingerprint of the frame buffer at the end
  uint64_t output = 0;  // fingerprint of all of standard output
  std::optional<Failure> failure;
};

struct Recording {
  Header header;
  std::vector<Event> events;
  std::optional<Closing> closing;  // missing when the program was killed
  int picture_line = 0;
  int closing_line = 0;
};

struct ParseError {
  int line = 0;  // 0: the file as a whole
  std::string what;
};

// A whole recording; a final line cut short in the middle is left out.
std::variant<Recording, ParseError> ParseRecording(std::string_view text);
// Whether a file that starts with `head` is a recording, as its first line
// that counts (not blank, not a comment) tells; the rest may be anything.
bool StartsAsRecording(std::string_view head);

// The lines (without their line ends) as the recorder writes them.
std::string FormatLine();  // "vorquoda recording 1"
std::string ProgramLine(std::string_view version);
std::string StreamLines(bool input_redirected, bool output_redirected);  // two lines, '\n' between
std::string PictureLine(const Fingerprint& picture);
std::string EventLine(const Event& event);
std::string ClosingLine(const Closing& closing);

// A key as a word of the file: a printable character as itself, "space",
// "escape", "code:N" for any other character, "scan:N" for an extended key.
std::string KeyWord(const KeyString& key);
std::optional<KeyString> ParseKeyWord(std::string_view word);

}  // namespace vq::record
