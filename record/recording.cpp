/*
 * Reads and writes the text form of a recorded game. Parser takes the header lines in their fixed
 * order, then hands each further line to ParseEvent or ParseClosing, while EventOrder keeps the
 * state that tells whether an event may follow those before it. Whatever is wrong is thrown as a
 * Refusal and caught in Parser::Parse, which adds the line number. The writers below return lines
 * without their last line end, and must keep to the words and order the parser expects.
 */
#include "record/recording.h"

#include <charconv>

#include "platform/pacer.h"

namespace vq::record {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// The words are views into `line`, not copies: they live no longer than its text, and ParseClosing
// relies on their addresses. Several spaces in a row separate like one, and other blanks such as
// tabs stay part of a word.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t end = std::min(line.find(' ', at), line.size());
    // Trailing spaces leave `at` and `end` both at the line's size, which must not add an empty
    // word.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Thrown inside the parser; turned into a ParseError for the line at hand.
struct Refusal {
  std::string what;
};

[[noreturn]] void Refuse(std::string what) { throw Refusal{std::move(what)}; }

std::string Quoted(std::string_view word) { return std::string("'").append(word).append("'"); }

uint64_t ParseCount(std::string_view word, std::string_view what) {
  uint64_t value = 0;
  // from_chars stops at the first character that is no digit and would take "12x" as 12, so the
  // whole word is checked first.
  const bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (!digits) Refuse(std::string(what) + " '" + std::string(word) + "' is not a whole number");
  // On overflow from_chars leaves `value` at 0, so the bound alone would let a 30-digit number
  // pass as 0; the error code has to be tested too.
  if (error == std::errc::result_out_of_range || value > kLargestCount)
    Refuse(std::string(what) + " " + std::string(word) + " is above 2^32");
  return value;
}

uint64_t ParseHex(std::string_view word, std::string_view what) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  // All 16 digits must be there, leading zeros included, as HexOf writes them. A "0x" in front is
  // refused, because the conversion stops at the x and `end` falls short.
  if (word.size() != 16 || error != std::errc() || end != word.data() + word.size())
    Refuse(std::string(what) + " '" + std::string(word) + "' is not 16 hex digits");
  return value;
}

// Reads "name value" pairs in a fixed order.
class Fields {
 public:
  // Keeps views only, so the words and the record's name must outlive it. The name serves the
  // messages.
  Fields(std::span<const std::string_view> words, std::string_view record) : words_(words), record_(record) {}
  std::string_view Take(std::string_view name) {
    // Both the name and a value after it must be there, so a record cut off after a name is
    // refused rather than read past its end.
    if (next_ + 1 >= words_.size() || words_[next_] != name)
      Refuse("the " + std::string(record_) + " wants '" + std::string(name) + "' next");
    next_ += 2;
    return words_[next_ - 1];
  }
  bool AtEnd() const { return next_ == words_.size(); }
  bool Next(std::string_view name) const { return next_ < words_.size() && words_[next_] == name; }
  // An index into the words given to the constructor, which may not be that of the whole line:
  // ParseClosing leaves out the first word.
  size_t position() const { return next_; }

 private:
  std::span<const std::string_view> words_;
  std::string_view record_;
  size_t next_ = 0;
};

bool ParseStream(std::string_view line, std::string_view name) {
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.size() != 2 || words[0] != name || (words[1] != "console" && words[1] != "redirected"))
    Refuse("wants '" + std::string(name) + " console' or '" + std::string(name) + " redirected'");
  return words[1] == "redirected";
}

std::string_view PlaceWord(PlayPoint::Kind kind) {
  switch (kind) {
    case PlayPoint::Kind::Title: return "title";
    case PlayPoint::Kind::Pass: return "pass";
    case PlayPoint::Kind::Tone: return "tone";
    case PlayPoint::Kind::GameOver: return "gameover";
  }
  return "";
}

std::optional<PlayPoint::Kind> PlaceOf(std::string_view word) {
  // Compares with PlaceWord, so that reading and writing share one spelling. A new kind has to be
  // added to this list as well as to that switch, or its lines would be written but not read.
  for (PlayPoint::Kind kind : {PlayPoint::Kind::Title, PlayPoint::Kind::Pass, PlayPoint::Kind::Tone,
                               PlayPoint::Kind::GameOver})
    if (word == PlaceWord(kind)) return kind;
  return std::nullopt;
}

// ParseEvent and EventLine both ask here, so that a count is read exactly where one is written.
bool Counted(PlayPoint::Kind kind) { return kind == PlayPoint::Kind::Pass || kind == PlayPoint::Kind::Tone; }

// The length of a pause or a stall.
uint64_t ParseLength(std::string_view word, std::string_view what) {
  const uint64_t length = ParseCount(word, what);
  // The recorder writes no line for a pause or stall of no length, so a 0 cannot come from it.
  if (length == 0) Refuse("a " + std::string(what) + " of 0 ms");
  return length;
}

// Since version 2 an event ends with its time: "... at MS".
std::span<const std::string_view> TakeTime(std::span<const std::string_view> words, Event& event) {
  // Three words are the least: a place, "at" and the time. What is returned therefore still holds
  // the place, and the caller may look at its first word.
  if (words.size() < 3 || words[words.size() - 2] != "at") Refuse("the event wants its time ('at MS') last");
  event.time = ParseCount(words.back(), "time");
  return words.first(words.size() - 2);
}

// Strips the line from both ends: the time from the back, the place and its count from the front,
// and what is left in `rest` decides the kind of event. "pass 40 key a x3 at 900" gives time 900,
// pass 40 and `rest` of "key a x3", a repeat of 3. `words` must not be empty; the caller's lines
// have at least one.
Event ParseEvent(std::span<const std::string_view> words, bool timed) {
  Event event;
  const std::optional<PlayPoint::Kind> place = PlaceOf(words[0]);
  if (!place) Refuse("'" + std::string(words[0]) + "' is not an event (pass, title, gameover, tone, closing)");
  event.at.kind = *place;
  if (timed) words = TakeTime(words, event);
  size_t next = 1;
  if (Counted(*place)) {
    if (words.size() < 2) Refuse("the event wants a count");
    event.at.count = ParseCount(words[next++], *place == PlayPoint::Kind::Pass ? "pass" : "tone request");
  }
  const std::span<const std::string_view> rest = words.subspan(next);
  // A timed pass with nothing more is a mark: it just tells when that pass was polled. Without
  // times it would say nothing, so version 1 falls through to the refusal below.
  if (timed && rest.empty() && *place == PlayPoint::Kind::Pass) {
    event.what = Event::What::Mark;
  } else if (timed && rest.size() == 2 && rest[0] == "pause" && *place != PlayPoint::Kind::Tone) {
    event.what = Event::What::Pause;
    event.length = ParseLength(rest[1], "pause");
  } else if (timed && rest.size() == 2 && rest[0] == "stall" && *place == PlayPoint::Kind::Pass) {
    event.what = Event::What::Stall;
    event.length = ParseLength(rest[1], "stall");
  } else if (rest.size() == 2 && rest[0] == "end") {
    // The input cannot run out in a tone's wait, where no key is read; an end request is taken at
    // every place.
    if (rest[1] == "input" && *place != PlayPoint::Kind::Tone) {
      event.what = Event::What::InputEnd;
    } else if (rest[1] == "quit") {
      event.what = Event::What::EndRequest;
    } else {
      Refuse("'end " + std::string(rest[1]) + "' is not an end here");
    }
  } else if ((rest.size() == 2 || rest.size() == 3) && rest[0] == "key" && *place != PlayPoint::Kind::Tone) {
    const std::optional<KeyString> key = ParseKeyWord(rest[1]);
    if (!key) Refuse("'" + std::string(rest[1]) + "' is not a key");
    event.key = *key;
    if (rest.size() == 3) {
      if (!rest[2].starts_with('x')) Refuse(Quoted(rest[2]) + " is not a repeat (xN)");
      event.repeat = ParseCount(rest[2].substr(1), "repeat");
      if (event.repeat == 0) Refuse("a repeat of 0");
      // Bounded here before the sums with the pass number below, so that they cannot overflow.
      if (event.repeat > kLongestRepeat) Refuse("a repeat above " + std::to_string(kLongestRepeat));
    }
  } else if (timed) {
    Refuse("an event wants 'key K', 'key K xN', 'end input|quit', 'pause D', 'stall D' or nothing after its place");
  } else {
    Refuse("an event wants 'key K', 'key K xN' or 'end input|quit' after its place");
  }
  // An end request names the passes already done, so 0 is right for one that comes before the
  // first poll. The other events belong to a poll, and polls start at 1.
  if (event.at.kind == PlayPoint::Kind::Pass && event.what != Event::What::EndRequest && event.at.count == 0)
    Refuse("passes count from 1");
  if (event.at.kind == PlayPoint::Kind::Tone && event.at.count == 0) Refuse("tone requests count from 1");
  // The last pass of the run is what must stay in range, not just its first.
  if (event.at.kind == PlayPoint::Kind::Pass && event.at.count + event.repeat - 1 > kLargestCount)
    Refuse("the repeat runs past pass 2^32");
  return event;
}

// Keeps the events in the order a game can make them, and their times in
// the order of the clock.
class EventOrder {
 public:
  void Check(const Event& event) {
    if (ended_) Refuse("an event after the end");
    // Stages may stay or rise, but not fall: title 0, play 1, game over 2. Passes and tones share
    // a stage and may alternate.
    const int stage = StageOf(event.at.kind);
    if (stage < stage_) Refuse("out of order: a " + std::string(PlaceWord(event.at.kind)) + " event after the " +
                               (stage_ == 2 ? "game-over wait began" : "play began"));
    stage_ = stage;
    if (event.at.kind == PlayPoint::Kind::Pass) CheckPass(event);
    if (event.at.kind == PlayPoint::Kind::Tone) {
      // Tone requests must rise strictly, but are not compared with pass numbers; only the times,
      // where recorded, order the two against each other.
      if (event.at.count <= tones_) Refuse("out of order: tone request " + std::to_string(event.at.count));
      tones_ = event.at.count;
    }
    if (event.time) CheckTime(*event.time);
    // Set after all checks, so that the ending event itself is let through and the next one is
    // refused. The closing record does not come through here and may still follow.
    ended_ = event.ends();
  }
  // Equal times are allowed, as two events can fall in the same millisecond. Also called for the
  // closing record, whose time must not lie before the last event's.
  void CheckTime(uint64_t time) {
    if (time < time_)
      Refuse("out of order: time " + std::to_string(time) + " after time " + std::to_string(time_));
    time_ = time;
  }

 private:
  // An end request after N passes may follow a key on pass N, and the time of poll
  // N; pauses and stalls go before the poll they came before, and anything
  // else must come on a later pass.
  void CheckPass(const Event& event) {
    // Example: a key on pass 10 with a repeat of 3 sets `passes_` to 12. A mark on 12 is then
    // accepted and a pause on 12 refused; a pause on 13 sets `before_` to 13, after which a key on
    // 13 is fine but a mark on 12 is not.
    const uint64_t first = event.at.count;
    const auto refuse = [&](uint64_t after) {
      Refuse("out of order: pass " + std::to_string(first) + " after pass " + std::to_string(after));
    };
    // Once a pause or stall has been told before a poll, earlier passes are closed, although
    // `passes_` has not moved.
    if (first < before_) refuse(before_);
    switch (event.what) {
      case Event::What::EndRequest:
      case Event::What::Mark:
        if (first < passes_) refuse(passes_);
        break;
      case Event::What::Key:
      case Event::What::InputEnd:
      case Event::What::Pause:
      case Event::What::Stall:
        if (first <= passes_) refuse(passes_);
        break;
    }
    if (event.what == Event::What::Pause || event.what == Event::What::Stall) {
      // The poll itself is still to be told, so `passes_` stays. That lets a stall and a pause
      // both stand before the same pass, as the recorder writes them, and a key on that pass
      // follow.
      before_ = first;
      return;
    }
    // Other events take up one pass; a run of a key moves on to its last.
    passes_ = first + (event.what == Event::What::Key ? event.repeat - 1 : 0);
  }

  int stage_ = 0;
  uint64_t passes_ = 0;  // the last pass whose poll has been told
  uint64_t before_ = 0;  // the poll the last pause or stall came before
  uint64_t tones_ = 0;
  uint64_t time_ = 0;
  bool ended_ = false;
};

// Takes the fields in the order ClosingLine writes them; the two must change together. `words`
// must be split from this very `line`, for the message's place is worked out from their addresses.
Closing ParseClosing(std::span<const std::string_view> words, std::string_view line, bool timed) {
  Fields fields(words.subspan(1), "closing record");
  Closing closing;
  const uint64_t status = ParseCount(fields.Take("status"), "status");
  if (status > 255) Refuse("status " + std::to_string(status) + " is above 255");
  closing.status = static_cast<int>(status);
  closing.score = std::string(fields.Take("score"));
  closing.passes = ParseCount(fields.Take("passes"), "passes");
  closing.tones = ParseCount(fields.Take("tones"), "tones");
  if (timed) closing.time = ParseCount(fields.Take("time"), "time");
  closing.screen = ParseHex(fields.Take("screen"), "screen fingerprint");
  closing.output = ParseHex(fields.Take("output"), "output fingerprint");
  if (fields.AtEnd()) return closing;
  // The position does not count the word "closing", so "failure" is at position + 1, the location
  // at + 2 and the message's first word at + 3. In a timed record the position is 14 here, and at
  // least 18 words are needed.
  if (!fields.Next("failure") || words.size() < fields.position() + 4)
    Refuse("the closing record ends with 'failure LOCATION MESSAGE' or nothing");
  // The message is the rest of the line, spaces and all.
  const std::string_view location = words[fields.position() + 2];
  // Both views lie in the same text, so the difference of their addresses is the message's offset
  // in the line. Joining the words again would lose repeated spaces.
  const size_t message_at = words[fields.position() + 3].data() - line.data();
  closing.failure = Failure{std::string(location), std::string(line.substr(message_at))};
  return closing;
}

class Parser {
 public:
  // Keeps a view of the text, which must outlive the parser; the strings in the finished Recording
  // are copies.
  explicit Parser(std::string_view text) : text_(text) {}

  std::variant<Recording, ParseError> Parse() {
    try {
      ParseFirstLine();
      recording_.header.program_version = ProgramVersion(HeaderLine());
      recording_.header.input_redirected = ParseStream(HeaderLine(), "input");
      recording_.header.output_redirected = ParseStream(HeaderLine(), "output");
      // The version from the first line decides whether a pace line is due, so that line has to be
      // parsed before the others.
      if (recording_.header.timed()) recording_.header.pace = ParsePace(HeaderLine());
      ParsePicture(HeaderLine());
      // From here on an unfinished last line is forgiven. A header that stops early stays an
      // error, since a replay needs all of it.
      in_body_ = true;
      while (NextLine()) TakeLine();
    } catch (const Refusal& refusal) {
      // A program killed while writing can leave "pass 120 ke" at the end: the refusal of that
      // line is dropped and the events before it are returned. The same fault in a line that has
      // its line end is reported.
      if (cut_short_ && in_body_) return std::move(recording_);  // a last line the writer never finished
      return ParseError{line_number_, refusal.what};
    }
    return std::move(recording_);
  }

  // Tests just how the first line begins, not its version, so the beginning of a file is enough.
  // It moves on to that line, which ParseFirstLine then goes on with.
  bool StartsAsRecording() { return NextLine() && line_.starts_with(kFormatName); }

 private:
  // The next line that is not blank (or only spaces) or a comment ('#');
  // false at the end.
  bool NextLine() {
    while (position_ < text_.size()) {
      const size_t end = text_.find('\n', position_);
      cut_short_ = end == std::string_view::npos;
      line_ = text_.substr(position_, cut_short_ ? std::string_view::npos : end - position_);
      position_ = cut_short_ ? text_.size() : end + 1;
      // Skipped lines are counted too, so that the numbers in messages and events are those of the
      // file.
      ++line_number_;
      // Lets a file with CR LF line ends be read like one with LF alone.
      if (line_.ends_with('\r')) line_.remove_suffix(1);
      if (line_.find_first_not_of(' ') != std::string_view::npos && !line_.starts_with('#')) return true;
    }
    return false;
  }

  std::string_view HeaderLine() {
    if (!NextLine())
      Refuse(std::string("the header ends early (it has the program, input, output, ") +
             (recording_.header.timed() ? "pace " : "") + "and picture lines)");
    return line_;
  }

  void ParseFirstLine() {
    if (!StartsAsRecording()) {
      cut_short_ = false;
      line_number_ = std::max(line_number_, 1);
      Refuse("not a recording (its first line is not '" + FormatLine() + "')");
    }
    const std::vector<std::string_view> words = SplitWords(line_.substr(kFormatName.size()));
    // The count of words is tested first: a line of the bare name has no character after it to
    // look at. The space test refuses a version run together with the name.
    if (words.size() != 1 || line_[kFormatName.size()] != ' ') Refuse("the first line wants a format version");
    const uint64_t version = ParseCount(words[0], "format version");
    if (version > kFormatVersion)
      Refuse("format version " + std::to_string(version) + " is newer than this program reads (" +
             std::to_string(kFormatVersion) + ")");
    if (version == 0) Refuse("there is no format version 0");
    recording_.header.version = static_cast<uint32_t>(version);
  }

  static uint32_t ParsePace(std::string_view line) {
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.size() != 2 || words[0] != "pace") Refuse("wants 'pace N' (passes per second, 0 unpaced)");
    const uint64_t pace = ParseCount(words[1], "pace");
    if (pace > kFastestPassRate)
      Refuse("pace " + std::to_string(pace) + " is above the fastest, " + std::to_string(kFastestPassRate));
    return static_cast<uint32_t>(pace);
  }

  // Whatever follows "program ", as the program called itself.
  static std::string ProgramVersion(std::string_view line) {
    // The 8 below is the length of "program ". Spaces in the rest are kept as written, though at
    // least one word must follow.
    if (!line.starts_with("program ") || SplitWords(line).size() < 2) Refuse("wants 'program NAME VERSION'");
    return std::string(line.substr(8));
  }

  void ParsePicture(std::string_view line) {
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty() || words[0] != "picture") Refuse("wants 'picture bytes N fingerprint F'");
    Fields fields(std::span<const std::string_view>(words).subspan(1), "picture line");
    recording_.header.picture_bytes = ParseCount(fields.Take("bytes"), "picture bytes");
    recording_.header.picture_fingerprint = ParseHex(fields.Take("fingerprint"), "picture fingerprint");
    if (!fields.AtEnd()) Refuse("the picture line ends after its fingerprint");
    recording_.picture_line = line_number_;
  }

  void TakeLine() {
    // Blank lines and comments may still follow the closing record, because NextLine skips them.
    if (recording_.closing) Refuse("a line after the closing record");
    const std::vector<std::string_view> words = SplitWords(line_);
    const bool timed = recording_.header.timed();
    if (words[0] == "closing") {
      recording_.closing = ParseClosing(words, line_, timed);
      if (recording_.closing->time) order_.CheckTime(*recording_.closing->time);
      recording_.closing_line = line_number_;
      return;
    }
    Event event = ParseEvent(words, timed);
    event.line = line_number_;
    // Checked before it is added, so an event out of order in an unfinished last line does not get
    // into the recording.
    order_.Check(event);
    recording_.events.push_back(event);
  }

  std::string_view text_;
  size_t position_ = 0;
  std::string_view line_;
  int line_number_ = 0;
  bool cut_short_ = false;  // the line at hand has no line end: the file stops inside it
  bool in_body_ = false;
  Recording recording_;
  EventOrder order_;
};

}  // namespace

void Fingerprint::Add(std::span<const uint8_t> bytes) {
  // Xor first, then multiply, as in FNV-1a, wrapping at 64 bits. Each step depends on the bytes
  // before, so order counts, but how they are split among calls does not. A change here would make
  // the fingerprints in existing recordings fail to match.
  for (const uint8_t byte : bytes) value_ = (value_ ^ byte) * 0x100000001b3;
  bytes_ += bytes.size();
}

void Fingerprint::Add(std::string_view bytes) {
  Add(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string HexOf(uint64_t value) {
  std::string hex(16, '0');
  // Filled from the last digit back, with the zeros in front left standing: 0x2f gives fourteen
  // zeros and "2f". ParseHex refuses anything shorter.
  for (int i = 15; i >= 0; --i, value >>= 4) hex[i] = kHexDigits[value & 15];
  return hex;
}

int StageOf(PlayPoint::Kind kind) {
  switch (kind) {
    case PlayPoint::Kind::Title: return 0;
    case PlayPoint::Kind::Pass:
    case PlayPoint::Kind::Tone: return 1;
    case PlayPoint::Kind::GameOver: return 2;
  }
  return 0;
}

std::variant<Recording, ParseError> ParseRecording(std::string_view text) { return Parser(text).Parse(); }

bool StartsAsRecording(std::string_view head) { return Parser(head).StartsAsRecording(); }

std::string FormatLine() { return std::string(kFormatName) + " " + std::to_string(kFormatVersion); }

std::string ProgramLine(std::string_view version) { return "program " + std::string(version); }

std::string StreamLines(bool input_redirected, bool output_redirected) {
  // Two lines in one string, input first as the parser reads them; the caller adds the second
  // one's line end.
  return std::string("input ") + (input_redirected ? "redirected" : "console") + "\noutput " +
         (output_redirected ? "redirected" : "console");
}

std::string PaceLine(uint32_t passes_per_second) { return "pace " + std::to_string(passes_per_second); }

std::string PictureLine(const Fingerprint& picture) {
  return "picture bytes " + std::to_string(picture.bytes()) + " fingerprint " + HexOf(picture.value());
}

std::string EventLine(const Event& event) {
  std::string line(PlaceWord(event.at.kind));
  if (Counted(event.at.kind)) line.append(" ").append(std::to_string(event.at.count));
  switch (event.what) {
    case Event::What::Key:
      line += " key " + KeyWord(event.key);
      // A single key is written without "x1", and the parser leaves the repeat as it is when none
      // is given.
      if (event.repeat > 1) line.append(" x").append(std::to_string(event.repeat));
      break;
    case Event::What::InputEnd: line += " end input"; break;
    case Event::What::EndRequest: line += " end quit"; break;
    case Event::What::Mark: break;
    case Event::What::Pause: line += " pause " + std::to_string(event.length); break;
    case Event::What::Stall: line += " stall " + std::to_string(event.length); break;
  }
  // The time goes last, where TakeTime looks for it. An event without one gives a version 1 line.
  if (event.time) line += " at " + std::to_string(*event.time);
  return line;
}

std::string ClosingLine(const Closing& c) {
  std::string line = "closing status " + std::to_string(c.status) + " score " + c.score + " passes " +
                     std::to_string(c.passes) + " tones " + std::to_string(c.tones) +
                     (c.time ? " time " + std::to_string(*c.time) : std::string()) + " screen " +
                     HexOf(c.screen) + " output " + HexOf(c.output);
  // The message stands last because it may hold spaces; the location must be a single word to be
  // read back.
  if (c.failure) line += " failure " + c.failure->location + " " + c.failure->message;
  return line;
}

std::string KeyWord(const KeyString& key) {
  // Two bytes mean an extended key, told by its second byte. The key must not be empty, since its
  // first byte is read next.
  if (key.size() == 2) return "scan:" + std::to_string(key[1]);
  const uint8_t code = key[0];
  if (code == ' ') return "space";
  if (code == 27) return "escape";
  // Spaces, control codes and codes from 127 up are spelled out, so that a key is always one
  // readable word and does not upset the splitting at spaces.
  if (code > ' ' && code < 127) return std::string(1, static_cast<char>(code));
  return "code:" + std::to_string(code);
}

std::optional<KeyString> ParseKeyWord(std::string_view word) {
  // One character stands for itself, digits too: "5" is the key 5, while code 5 has to be written
  // "code:5".
  if (word.size() == 1 && word[0] > ' ' && word[0] < 127) return KeyString::Character(static_cast<uint8_t>(word[0]));
  if (word == "space") return KeyString::Character(' ');
  if (word == "escape") return KeyString::Character(27);
  for (const auto& [prefix, extended] : {std::pair{std::string_view("code:"), false}, {"scan:", true}}) {
    if (!word.starts_with(prefix)) continue;
    const std::string_view digits = word.substr(prefix.size());
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits must fill the rest of the word and fit a byte: "scan:72" is taken, "scan:72x",
    // "scan:" and "code:300" are not.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 255)
      return std::nullopt;
    const uint8_t byte = static_cast<uint8_t>(value);
    return extended ? KeyString::Extended(byte) : KeyString::Character(byte);
  }
  return std::nullopt;
}

}  // namespace vq::record
