// A recorded game as text: what the player did at which point of the game,
// when, and how the game ended. One line each, so that a person can read it
// and diff can compare two:
//
//   vorquoda recording 2
//   program vorquoda 1.0.0
//   input console
//   output console
//   pace 1750
//   picture bytes 163391 fingerprint 5a1f03c29e7d4b60
//   title key s at 2210
//   pass 1 at 2262
//   pass 212 key 8 at 2383
//   pass 700 key space x3 at 2662
//   pass 5001 pause 3120 at 4828
//   pass 7211 stall 812 at 8188
//   pass 27012 at 24830
//   gameover key escape at 30122
//   closing status 0 score 50 passes 27012 tones 1890 time 30125 screen 0c1d... output 8e2a...
//
// Events: `pass N key K` (the main loop's poll N returned K; `xR` repeats it
// on the next R - 1 polls), `title key K` and `gameover key K` (the next poll
// of that wait returned K), `... end input` (that poll found the end of the
// redirected input), `pass N end quit` (an end request noticed after N
// passes), `title end quit`, `gameover end quit`, `tone T end quit` (an end
// request cut the wait of tone request T short).
//
// Since version 2 a recording also tells the pace it was played at (passes
// per second, 0 unpaced) and ends every event with its time, `at MS`: the
// milliseconds since the game began, by the machine's clock. Three kinds of
// event carry only time: `pass N at MS` (when poll N came: the first pass,
// and the last one before the game-over wait), `pass N pause D at MS` (the
// player held the game D ms in pauses after the poll at MS, before poll N;
// also at the title and game-over waits) and `pass N stall D at MS` (poll N
// came D ms, pauses left out, after poll N - 1 at MS: longer than the pacer
// makes up). The closing record tells the game's whole time.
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
// The version the recorder writes; every version up to it is read.
inline constexpr uint32_t kFormatVersion = 2;
// The first version that records the pace and the times.
inline constexpr uint32_t kTimedVersion = 2;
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
  uint32_t version = kFormatVersion;
  std::string program_version;
  bool input_redirected = false;
  bool output_redirected = false;
  uint64_t picture_bytes = 0;  // the whole picture file's, read by the game or not
  uint64_t picture_fingerprint = Fingerprint().value();
  std::optional<uint32_t> pace;  // passes per second, 0 unpaced; since version 2
  bool timed() const { return version >= kTimedVersion; }
};

struct Event {
  // Mark, Pause and Stall tell only when: no key, no end.
  enum class What : uint8_t { Key, InputEnd, EndRequest, Mark, Pause, Stall };
  PlayPoint at;
  What what = What::Key;
  KeyString key;
  uint64_t repeat = 1;  // a key taken by this many polls in a row
  std::optional<uint64_t> time;  // ms since the game began; since version 2
  uint64_t length = 0;           // Pause, Stall: how long, in ms
  int line = 0;                  // where it stands in the file
  bool ends() const { return what == What::InputEnd || what == What::EndRequest; }
  bool only_times() const { return what == What::Mark || what == What::Pause || what == What::Stall; }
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
  std::optional<uint64_t> time;  // ms, the game's whole time; since version 2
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

// The order the game's points come in: the title wait (0), then play, its
// passes and tones (1), then the game-over wait (2).
int StageOf(PlayPoint::Kind kind);

// A whole recording; a final line cut short in the middle is left out.
std::variant<Recording, ParseError> ParseRecording(std::string_view text);
// Whether a file that starts with `head` is a recording, as its first line
// that counts (not blank, not a comment) tells; the rest may be anything.
bool StartsAsRecording(std::string_view head);

// The lines (without their line ends) as the recorder writes them.
std::string FormatLine();  // "vorquoda recording 2"
std::string ProgramLine(std::string_view version);
std::string StreamLines(bool input_redirected, bool output_redirected);  // two lines, '\n' between
std::string PaceLine(uint32_t passes_per_second);
std::string PictureLine(const Fingerprint& picture);
std::string EventLine(const Event& event);
std::string ClosingLine(const Closing& closing);

// A key as a word of the file: a printable character as itself, "space",
// "escape", "code:N" for any other character, "scan:N" for an extended key.
std::string KeyWord(const KeyString& key);
std::optional<KeyString> ParseKeyWord(std::string_view word);

}  // namespace vq::record
