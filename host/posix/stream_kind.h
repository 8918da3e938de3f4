// Which standard streams were redirected by the user, and which are the
// console. A player who redirects standard input makes every byte of it a key
// press; one who redirects standard output gets the game's text as bytes.
#pragma once

namespace vq::host {

// What a standard descriptor is connected to.
enum class StreamKind {
  Terminal,
  NullDevice,
  RegularFile,
  Fifo,
  Socket,
  Closed,  // not open at start
  Other,   // another device
};

struct StreamFacts {
  StreamKind input = StreamKind::Terminal;
  StreamKind output = StreamKind::Terminal;
  bool has_controlling_terminal = true;
};

struct Redirection {
  bool input = false;
  bool output = false;
  friend bool operator==(const Redirection&, const Redirection&) = default;
};

// A file, a pipe or a socket is a redirection; a terminal, the null device or
// a closed descriptor is the console. Output to a file or pipe counts only
// when the user can have asked for it: with a controlling terminal, or with
// standard input redirected too. A program started from a desktop, whose
// output goes to a log or a journal, writes to the console.
Redirection ClassifyStreams(const StreamFacts& facts);

// What descriptor `fd` is connected to, now.
StreamKind ProbeStream(int fd);
// Whether the process has a controlling terminal.
bool HasControllingTerminal();
// Descriptors 0 to 2 that are closed are opened on the null device, so that
// nothing the program opens later takes their place. Call before opening
// anything; returns what 0 and 1 were before that.
StreamFacts ProbeStandardStreams();

}  // namespace vq::host
