// Arbitrary bytes as a recorded game: read, and when they read as one,
// replayed to its end on the headless machine with the committed picture
// file, at its pace on the virtual clock, and judged, how it was played
// too, as --verify does; and summed up as --info does.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "host/headless/headless_machine.h"
#include "record/info.h"
#include "record/replay.h"

namespace {

const std::string& Picture() {
  static const std::string picture = [] {
    std::ifstream in(VQ_SOURCE_DIR "/data/quoda", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = vq::record::ParseRecording(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto* recording = std::get_if<vq::record::Recording>(&parsed);
  if (!recording) return 0;
  vq::host::MemoryFileSystem files;
  files.Add("quoda", Picture());
  const vq::record::ReplayOutcome outcome = vq::record::ReplayHeadless(*recording, files);
  const vq::record::Verdict verdict = vq::record::Judge(*recording, outcome, "fuzz.rec");
  if (verdict.status != vq::record::kMatchStatus && verdict.status != vq::record::kDiffersStatus) __builtin_trap();
  if (files.open_files() != 0) __builtin_trap();
  if (outcome.reached.size() != recording->events.size()) __builtin_trap();
  const vq::record::HowPlayed how = vq::record::JudgeHowPlayed(*recording, outcome.reached);
  if (how.live() != how.Failures().empty()) __builtin_trap();
  const std::string summary = vq::record::Summary(*recording, "fuzz.rec", how.Text());
  for (const char byte : summary)
    if (byte != '\n' && (byte < ' ' || byte > '~')) __builtin_trap();
  return 0;
}
