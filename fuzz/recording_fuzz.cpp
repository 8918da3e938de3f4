// Arbitrary bytes as a recorded game: read, and when they read as one,
// replayed to its end on the headless machine with the committed picture
// file and judged, as --verify does.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "host/headless/headless_machine.h"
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
  vq::host::HeadlessMachine machine;
  machine.files().Add("quoda", Picture());
  vq::PlatformOptions unpaced;
  unpaced.passes_per_second = 0;
  const vq::record::ReplayOutcome outcome = vq::record::ReplayGame(*recording, machine, unpaced, nullptr, true);
  const vq::record::Verdict verdict = vq::record::Judge(*recording, outcome, "fuzz.rec");
  if (verdict.status != vq::record::kMatchStatus && verdict.status != vq::record::kDiffersStatus) __builtin_trap();
  if (machine.files().open_files() != 0 || machine.display().IsOpen()) __builtin_trap();
  return 0;
}
