// --render FILE --output NAME: a recorded game written, faster than it was
// played and without a window, as a video through the ffmpeg command or as
// its sound alone in a WAV file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/render.h"
#include "record/replay.h"

namespace vq {

// What --render writes, chosen by the output's suffix.
enum class RenderFormat { Lossless, Mp4, WebM, Wav };
std::optional<RenderFormat> RenderFormatOf(std::string_view name);
// The complaint about a name with another suffix.
std::string UnknownSuffix();

struct RenderRequest {
  std::string recording;
  std::string output;
  record::Enlargement enlargement;
};

// Renders as asked and returns the program's status. A recording that
// --verify refuses is refused alike, before anything is written, and its
// verdict said by `tell`; every other failure is one line for `complain`.
int RenderCommand(const RenderRequest& request, int (*tell)(const record::Verdict&),
                  void (*complain)(const std::string&));

}  // namespace vq
