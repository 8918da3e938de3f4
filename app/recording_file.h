// The file a game is recorded into, opened so that recording loses nothing:
// it never writes over the picture file the game is about to read (through
// whatever link or name), nor over a file that is not itself a recording.
// An older recording is written over, as a recording is made again.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "host/host.h"

namespace vq {

// The file at `path` open for writing and empty, the game's picture being
// what `pictures` opens; or, with nothing written, the line that says why
// it cannot be.
std::variant<std::FILE*, std::string> OpenRecordingFile(const std::string& path, host::FileSystem& pictures);

}  // namespace vq
