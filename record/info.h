// What --info tells of a recorded game: a line for each of its version,
// program, picture, pace, the source of its keys, whether it was played
// live, its passes, time and score, and how it ended.
#pragma once

#include <string>

#include "host/host.h"
#include "record/replay.h"

namespace vq::record {

// The summary of the recording at `path` (status 0), or a bad file's line
// (kBadFileStatus). Whether it was played live is told when `files` has
// the picture it was made with and it replays as recorded.
Verdict RecordingInfo(const std::string& path, host::FileSystem& files);

// The summary of `recording`, read from `path`, with `live` on its line
// "live:".
std::string Summary(const Recording& recording, const std::string& path, const std::string& live);

}  // namespace vq::record
