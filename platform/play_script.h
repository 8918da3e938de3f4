// The points of a game at which the player's input counts: the polls of the
// main loop (counted as passes), the polls of the two waits for a key, and
// the tone requests (counted) whose wait an end request can cut short. A
// recorder is told what happened at each; a script decides it instead.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace vq {

// The waits for a key outside the main loop.
enum class KeyWait : uint8_t { Title, GameOver };

struct PlayPoint {
  enum class Kind : uint8_t { Pass, Title, GameOver, Tone };
  Kind kind = Kind::Pass;
  // Pass: the number of the main loop's poll (from 1), or, for a quit, the
  // passes done when it was noticed. Tone: the number of the tone request.
  uint64_t count = 0;
  friend bool operator==(const PlayPoint&, const PlayPoint&) = default;
};

// How a game ended other than by a key of its own.
enum class PlayEnd : uint8_t {
  InputEnd,  // a poll found the end of the redirected standard input
  Quit,      // an end request: the window closed, a signal, the display lost
};

class PlayRecorder {
 public:
  virtual ~PlayRecorder() = default;
  // Every poll, with the key it returned (empty when none was waiting).
  virtual void Polled(const PlayPoint& at, const KeyString& key) = 0;
  virtual void Ended(const PlayPoint& at, PlayEnd how) = 0;
};

class PlayScript {
 public:
  virtual ~PlayScript() = default;
  // What the poll at `at` returns; may end the program there instead.
  virtual KeyString KeyFor(const PlayPoint& at) = 0;
  // Before tone request `request` (counted from 1); may end the program.
  virtual void BeforeTone(uint64_t request) = 0;
  // Wherever an end request would be noticed: whether the game ends here as
  // if one had come.
  virtual bool QuitsAt(const PlayPoint& at) = 0;
};

}  // namespace vq
