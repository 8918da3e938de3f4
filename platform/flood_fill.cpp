#include "platform/flood_fill.h"

#include <memory>
#include <new>

#include "platform/errors.h"

namespace vq {
namespace {

constexpr int kLastColumn = kScreenWidth - 1;

enum class Direction : uint8_t { Up, Down };

Direction Opposite(Direction d) { return d == Direction::Up ? Direction::Down : Direction::Up; }

// The row above (up) or below (down) row y is still to be searched over the
// n pixels from column x on.
struct PendingSpan {
  int16_t x;
  int16_t y;
  int16_t n;
  Direction direction;
};

// A bounded first-in first-out ring whose storage is taken once per fill.
class SpanQueue {
 public:
  explicit SpanQueue(size_t capacity) : capacity_(capacity) {
    try {
      ring_.reset(new PendingSpan[capacity]);  // left uninitialised until used
    } catch (const std::bad_alloc&) {
      FatalError(ErrorCode::OutOfMemory);
    }
  }
  void Append(int x, int y, int n, Direction direction) {
    if (count_ == capacity_) FatalError(ErrorCode::OutOfMemory);
    ring_[Wrapped(head_ + count_)] =
        PendingSpan{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(n), direction};
    ++count_;
  }
  bool TakeFirst(PendingSpan& span) {
    if (count_ == 0) return false;
    span = ring_[head_];
    head_ = Wrapped(head_ + 1);
    --count_;
    return true;
  }

 private:
  // A place in the ring from one less than twice its size.
  size_t Wrapped(size_t i) const { return i < capacity_ ? i : i - capacity_; }

  size_t capacity_;
  std::unique_ptr<PendingSpan[]> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
};

// What ScanRight found: a run from `start` of `length` pixels, the budget
// `budget` left at its start, and where the scan stopped.
struct RightRun {
  bool found = false;
  int start = 0;
  int length = 0;
  int budget = 0;
  int stop = 0;
  bool changed = false;
};

struct LeftRun {
  int length = 0;
  int left_end = 0;
  bool changed = false;
};

class Filler {
 public:
  Filler(Canvas& canvas, Colour fill, Colour border, SpanQueue& queue)
      : canvas_(canvas), fill_(fill), border_(border), queue_(queue) {}

  void Run(int x, int y) {
    const RightRun right = ScanRight(x, y, 1);
    if (!right.found) return;  // started on the border
    const LeftRun left = ScanLeft(right.start, y);
    const int total = left.length + right.length;
    queue_.Append(left.left_end, y, total, Direction::Down);
    Process(PendingSpan{static_cast<int16_t>(left.left_end), static_cast<int16_t>(y), static_cast<int16_t>(total),
                        Direction::Up});
    PendingSpan next{};
    while (queue_.TakeFirst(next)) Process(next);
  }

 private:
  bool IsBorder(const uint8_t* row, int x) const { return row[x] == border_; }

  // Paints x0..x1 of row y unless it is all of the fill colour already;
  // tells whether it painted.
  bool Paint(int y, int x0, int x1) { return canvas_.FillRow(y, x0, x1, fill_); }

  // Searches row y rightwards from x over at most n pixels for a run, and
  // follows the run as far as it goes.
  RightRun ScanRight(int x, int y, int n) {
    const uint8_t* row = canvas_.row(y);
    int budget = n, p = x;
    while (IsBorder(row, p)) {
      if (p == kLastColumn) return {};
      if (--budget == 0) return {};
      ++p;
    }
    RightRun run;
    run.found = true;
    run.start = p;
    run.budget = budget;
    int q = p;
    // The run's stop is the border pixel after it, or column 639 itself when
    // the run reaches the edge.
    while (q < kLastColumn && !IsBorder(row, q + 1)) ++q;
    run.stop = q == kLastColumn ? kLastColumn : q + 1;
    run.length = q - p + 1;
    run.changed = Paint(y, p, q);
    return run;
  }

  // Extends the run that starts at column s leftwards.
  LeftRun ScanLeft(int s, int y) {
    const uint8_t* row = canvas_.row(y);
    int a = s;
    while (a > 0 && !IsBorder(row, a - 1)) --a;
    LeftRun run{s - a, a, false};
    if (run.length > 0) run.changed = Paint(y, a, s - 1);
    return run;
  }

  void Process(const PendingSpan& span) {
    const Direction same = span.direction;
    const int y = span.y + (same == Direction::Up ? -1 : 1);
    if (y < 0 || y >= kScreenHeight) return;
    RightRun right = ScanRight(span.x, y, span.n);
    if (!right.found) return;
    const LeftRun left = ScanLeft(right.start, y);
    if (left.changed && left.length > 1) queue_.Append(left.left_end, y, left.length, Opposite(same));
    if (left.changed || right.changed) queue_.Append(left.left_end, y, left.length + right.length, same);
    int rest = right.budget - right.length;
    while (rest > 0) {
      right = ScanRight(right.stop, y, rest);
      if (!right.found) return;
      if (right.changed) queue_.Append(right.start, y, right.length, same);
      rest = right.budget - right.length;
    }
    if (rest >= -1) return;
    // The latest run reaches past the searched stretch: search back over the
    // part beyond it, so that the fill turns round the obstacle's end.
    const int m = -rest - 1;
    queue_.Append(right.stop - m, y, m, Opposite(same));
  }

  Canvas& canvas_;
  Colour fill_;
  Colour border_;
  SpanQueue& queue_;
};

}  // namespace

void FloodFill(Screen& screen, Wide x, Wide y, int fill, int border) {
  FloodFill(screen, x, y, fill, border, kSpanQueueCapacity);
}

void FloodFill(Screen& screen, Wide x, Wide y, int fill, int border, size_t queue_capacity) {
  screen.RequireGraphicsMode();
  const int px = ConvertCoordinate(x);
  const int py = ConvertCoordinate(y);
  SpanQueue queue(queue_capacity);
  if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) return;
  const Colour fill_colour = ConvertColour(fill);
  const Colour border_colour = border == -1 ? fill_colour : ConvertColour(border);
  Canvas canvas(screen.display());
  Filler(canvas, fill_colour, border_colour, queue).Run(px, py);
}

}  // namespace vq
