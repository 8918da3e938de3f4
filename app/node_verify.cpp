// The recordings' check built to WebAssembly for node: verifies a recorded
// game on the headless machine exactly as the native --verify does, so that
// a recording verifies identically natively and in WebAssembly.
//
//   node vorquoda_verify.js --verify game.rec
#include <cstdio>
#include <string>
#include <string_view>

#include "host/posix/posix_files.h"
#include "record/replay.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--verify") {
    std::fputs("usage: vorquoda_verify --verify RECORDING\n", stderr);
    return vq::record::kBadFileStatus;
  }
  // The picture file is looked up beside the recording's directory, in the
  // current one, as natively.
  vq::host::PosixFileSystem files;
  const vq::record::Verdict verdict = vq::record::VerifyRecording(argv[2], files);
  // Every byte of the line, a NUL among them, as natively.
  const std::string line = verdict.line + "\n";
  std::fwrite(line.data(), 1, line.size(), verdict.status == vq::record::kBadFileStatus ? stderr : stdout);
  return verdict.status;
}
