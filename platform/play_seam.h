// The points of a game at which the player's input counts: the polls of the
// main loop (counted as passes), the polls of the two waits for a key, and
// the tone requests (counted) whose wait an end request can cut short. All
// of them pass through one seam, which a recording watches and a replay
// takes over.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace vq {

// The waits for a key outside the main loop.
enum class KeyWait : uint8_t { Title, GameOver };

struct PlayPoint {
  enum class Kind : uint8_t { Pass, Title, GameOver, Tone };
  Kind kind = Kind::Pass;
  // Pass: the number of the main loop's poll (from 1), or, for an end request, the
  // passes done when it was noticed. Tone: the number of the tone request.
  uint64_t count = 0;
  friend bool operator==(const PlayPoint&, const PlayPoint&) = default;
};

// How a game ended other than by a key of its own.
enum class PlayEnd : uint8_t {
  InputEnd,  // a poll found the end of the redirected standard input
  Requested,  // an end request: the window closed, a signal, the display lost (recorded as "end quit")
};

// Between the game and its player: told of every poll, tone request and
// end, and free to give the keys and the end in place of the keyboard and
// the machine. As it is, it does nothing of the kind: the game is played
// from the keyboard.
class PlaySeam {
 public:
  virtual ~PlaySeam() = default;
  // Before the poll at `at`: the key it returns instead of the keyboard's,
  // or none to read the keyboard. May end the program there instead.
  virtual std::optional<KeyString> KeyFor(const PlayPoint& /*at*/) { return std::nullopt; }
  // A poll that read the keyboard, with the key it returned (empty when
  // none was waiting).
  virtual void Polled(const PlayPoint& /*at*/, const KeyString& /*key*/) {}
  // Before tone request `request` (counted from 1); may end the program.
  virtual void BeforeTone(uint64_t /*request*/) {}
  // Wherever an end request would be noticed: whether the game ends here as
  // if one had come.
  virtual bool EndsAt(const PlayPoint& /*at*/) { return false; }
  // The game ends at `at` by the input's end or an end request.
  virtual void Ended(const PlayPoint& /*at*/, PlayEnd /*how*/) {}
};

}  // namespace vq
