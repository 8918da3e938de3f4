/*
 * Builds the text of "name: value" lines that describes one recorded game. RecordingInfo parses
 * the file and returns a refused one's verdict as it is; for a good one it asks Live, which
 * replays the game, and passes that answer to Summary. Summary takes the other lines from the
 * recording alone, so it needs neither a replay nor the picture. When the closing record is
 * missing, passes and time fall back to lower bounds drawn from the events.
 */
#include "record/info.h"

#include <cstdio>
#include <vector>

#include "host/terminal_text.h"

namespace vq::record {
namespace {

// Rounds to a tenth: 12380 ms gives "12.4 s". Even the largest uint64_t has 17 digits before the
// point here, so the buffer holds any result.
std::string Seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000);
  return text;
}

std::string Place(PlayPoint::Kind kind) {
  switch (kind) {
    case PlayPoint::Kind::Title: return "at the title";
    case PlayPoint::Kind::Pass: return "in play";
    case PlayPoint::Kind::Tone: return "in a tone's wait";
    case PlayPoint::Kind::GameOver: return "at GAME OVER";
  }
  return "";
}

// The last event, the one that ends the game, when one does.
const Event* LastEvent(const Recording& recording) {
  // Events for which only_times() holds are passed over, since one written after the last key
  // would hide that key. The result points into `recording.events`, and is null when nothing else
  // is there.
  for (auto event = recording.events.rbegin(); event != recording.events.rend(); ++event)
    if (!event->only_times()) return &*event;
  return nullptr;
}

std::string HowItEnded(const Recording& recording) {
  if (!recording.closing) return "cut short: the program was ended before it could close the recording";
  const Closing& closing = *recording.closing;
  const std::string status = ", status " + std::to_string(closing.status);
  // A failure outranks the last event: the key before it did not choose this ending.
  if (closing.failure) return "the failure '" + closing.failure->message + "' at " + closing.failure->location + status;
  const Event* last = LastEvent(recording);
  if (!last) return "with no key" + status;
  switch (last->what) {
    case Event::What::InputEnd: return "the input ran out " + Place(last->at.kind) + status;
    case Event::What::EndRequest:
      return "an end request " + Place(last->at.kind) + " (the window closed, or a signal)" + status;
    default: break;
  }
  if (last->key == EscapeKey) return "Escape " + Place(last->at.kind) + status;
  // The window's own ending: S at GAME OVER starts the next game.
  if (last->at.kind == PlayPoint::Kind::GameOver && (last->key == "s" || last->key == "S"))
    return "S at GAME OVER, to play again" + status;
  // Any other last key does not explain the ending by itself, so just the status is told.
  return "status " + std::to_string(closing.status);
}

// Whether it was played live, when that can be told here.
std::string Live(const Recording& recording, host::FileSystem& files, const std::string& path) {
  // Each check is needed by the next: without times there is nothing to judge, without the picture
  // no replay to trust, and only a replay that matches the recording gives times worth comparing
  // with the recorded ones.
  if (!recording.header.timed())
    return "cannot be told: version " + std::to_string(recording.header.version) + " records no times";
  if (RefusedPicture(recording, files, path))
    return "cannot be told here: the picture file it was made with is not here (see --verify)";
  const ReplayOutcome outcome = ReplayHeadless(recording, files);
  if (Judge(recording, outcome, path).status != kMatchStatus)
    return "cannot be told: it does not replay as recorded (see --verify)";
  const HowPlayed how = JudgeHowPlayed(recording, outcome.reached);
  return how.live() ? "yes: " + how.Text() : "no: " + how.Failures();
}

std::string Time(const Recording& recording) {
  if (!recording.header.timed()) return "not recorded (version 1)";
  uint64_t paused = 0;
  int pauses = 0;
  for (const Event& event : recording.events) {
    // Stalls are left out of this sum; they count as time played.
    if (event.what != Event::What::Pause) continue;
    paused += event.length;
    ++pauses;
  }
  std::string time;
  if (recording.closing && recording.closing->time) {
    time = Seconds(*recording.closing->time);
  } else {
    // A pause or stall carries the time of the poll before it, so its length is added to reach its
    // end: a pause of 1500 at 4000 gives "at least 5.5 s". With no events the bound is 0.
    const Event* last = recording.events.empty() ? nullptr : &recording.events.back();
    time = "at least " + Seconds(last && last->time ? *last->time + last->length : 0) + " (cut short)";
  }
  if (pauses > 0)
    time += ", of which " + Seconds(paused) + " in " + std::to_string(pauses) + (pauses == 1 ? " pause" : " pauses");
  return time;
}

std::string Passes(const Recording& recording) {
  if (recording.closing) return std::to_string(recording.closing->passes);
  uint64_t passes = 0;
  for (const Event& event : recording.events)
    if (event.at.kind == PlayPoint::Kind::Pass) passes = std::max(passes, event.at.count + event.repeat - 1);
  return "at least " + std::to_string(passes) + " (cut short)";
}

}  // namespace

std::string Summary(const Recording& recording, const std::string& path, const std::string& live) {
  const Header& header = recording.header;
  std::string pace = "not recorded (version 1)";
  // An absent pace and a pace of 0 differ: the first was not written down, the second means that
  // the game ran unpaced.
  if (header.pace) pace = *header.pace == 0 ? "0 (unpaced)" : std::to_string(*header.pace) + " passes a second";
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"recording", path},
      {"version", std::to_string(header.version)},
      {"program", header.program_version},
      {"picture", std::to_string(header.picture_bytes) + " bytes, fingerprint " + HexOf(header.picture_fingerprint)},
      {"pace", pace},
      {"keys", header.input_redirected ? "from a redirected stream"
                                       : "from a person at the window's keyboard or controller"},
      {"live", live},
      {"passes", Passes(recording)},
      {"time", Time(recording)},
      {"score", recording.closing ? recording.closing->score : "not recorded (cut short)"},
      {"ended", HowItEnded(recording)},
  };
  std::string text;
  // Path, program, score and failure text come from outside this program, so every value goes
  // through Escaped before it is joined into the lines.
  for (const auto& [name, value] : lines) text += std::string(name) + ": " + host::Escaped(value) + "\n";
  text.pop_back();
  return text;
}

Verdict RecordingInfo(const std::string& path, host::FileSystem& files) {
  // The recording is read straight from `path`; `files` serves the picture check and the replay.
  std::variant<Recording, Verdict> read = ReadRecording(path);
  if (const Verdict* bad = std::get_if<Verdict>(&read)) return *bad;
  const Recording& recording = std::get<Recording>(read);
  return {kMatchStatus, Summary(recording, path, Live(recording, files, path))};
}

}  // namespace vq::record
