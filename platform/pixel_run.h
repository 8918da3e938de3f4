// A run of pixels within one row of the frame buffer, read and written a
// word at a time: whether it already shows a colour, and painting it. The
// word is chosen once for runs of one length (see Canvas::FillBox).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vq {

// The colour in each of eight pixels.
constexpr uint64_t EightOf(uint8_t c) { return 0x0101010101010101u * c; }

namespace pixel_run {

// The pixels of a word of W bytes from p, as they lie in memory, widened.
template <class W>
uint64_t Load(const uint8_t* p) {
  W v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The low W bytes of v, as pixels from p.
template <class W>
void Store(uint8_t* p, uint64_t v) {
  const auto w = static_cast<W>(v);
  std::memcpy(p, &w, sizeof w);
}

// Whether each of the n pixels from p has the colour of `colours`, for runs
// of at least as many pixels as the word holds: words from the start, and
// one more ending at the run's end, overlapping the one before it.
template <class W>
bool Holds(const uint8_t* p, size_t n, uint64_t colours) {
  const auto pattern = static_cast<W>(colours);
  uint64_t differ = Load<W>(p + n - sizeof(W)) ^ pattern;
  for (size_t i = 0; i + sizeof(W) < n; i += sizeof(W)) differ |= Load<W>(p + i) ^ pattern;
  return differ == 0;
}

// Gives them that colour, word by word alike.
template <class W>
void Paint(uint8_t* p, size_t n, uint64_t colours) {
  for (size_t i = 0; i + sizeof(W) < n; i += sizeof(W)) Store<W>(p + i, colours);
  Store<W>(p + n - sizeof(W), colours);
}

}  // namespace pixel_run

// Eight pixels from p as one word.
inline uint64_t LoadEight(const uint8_t* p) { return pixel_run::Load<uint64_t>(p); }
inline void StoreEight(uint8_t* p, uint64_t v) { pixel_run::Store<uint64_t>(p, v); }

}  // namespace vq
