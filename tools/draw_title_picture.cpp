// Draws the game's own title picture, a night over the city with the game's
// name in large letters, as a 640 x 350 PNG in the sixteen colours. The
// picture file beside the game is made from it:
//
//   draw_title_picture data/title.png
//   picture_from_png data/title.png data/quoda
//
// It is drawn on the title screen's grid of 3 x 3 cells (208 columns, 117
// rows) so that every cell of the picture file is exactly one drawn cell.
// The instruction block covers text rows 13 to 21 from column 8 (pixels
// x 56..552, y 168..293); the sky there stays dark and calm.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tools/tool_arguments.h"

namespace {

constexpr int kColumns = 208;  // cell k covers x = 4 + 3k .. 6 + 3k
constexpr int kRows = 117;     // cell row j covers y = 3j - 1 .. 3j + 1

enum : uint8_t {
  Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGrey = 7,
  DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12, LightMagenta = 13,
  Yellow = 14, White = 15,
};

using Grid = std::array<std::array<uint8_t, kColumns>, kRows>;

// The text block in cells: columns 8..69 of text rows 13..21.
constexpr int kTextLeft = 17, kTextRight = 182, kTextTop = 56, kTextBottom = 98;

bool InTextBlock(int k, int j) { return k >= kTextLeft && k <= kTextRight && j >= kTextTop && j <= kTextBottom; }

// A small fixed random sequence, so that the picture is the same every time.
uint32_t g_seed = 0x2468ACE1u;
uint32_t Random(uint32_t n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return (g_seed >> 8) % n;
}

int Bayer(int k, int j) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kBayer[j & 3][k & 3];
}

void Set(Grid& g, int k, int j, uint8_t c) {
  if (k >= 0 && k < kColumns && j >= 0 && j < kRows) g[j][k] = c;
}

// ---- The sky ----

// Black overhead, a deep blue haze low over the city.
void DrawSky(Grid& g) {
  for (int j = 0; j < kRows; ++j) {
    for (int k = 0; k < kColumns; ++k) {
      // 0 above row 70, rising to 12 of 16 cells blue at the bottom.
      const int level = j < 70 ? 0 : std::min(12, (j - 70) * 12 / 40);
      g[j][k] = Bayer(k, j) < level ? Blue : Black;
    }
  }
}

void DrawStars(Grid& g) {
  for (int n = 0; n < 260; ++n) {
    const int k = static_cast<int>(Random(kColumns));
    const int j = 1 + static_cast<int>(Random(80));
    if (InTextBlock(k, j) && Random(4) != 0) continue;  // few stars behind the text
    const uint32_t kind = Random(10);
    Set(g, k, j, kind < 5 ? DarkGrey : kind < 8 ? LightGrey : kind < 9 ? White : LightCyan);
  }
  // A few bright ones with a glint.
  const int bright[][2] = {{8, 6}, {30, 52}, {190, 44}, {176, 4}, {12, 30}, {200, 60}};
  for (const auto& s : bright) {
    Set(g, s[0], s[1], White);
    for (const auto& d : {std::array{1, 0}, std::array{-1, 0}, std::array{0, 1}, std::array{0, -1}})
      Set(g, s[0] + d[0], s[1] + d[1], LightGrey);
  }
}

// A crescent moon high on the right.
void DrawMoon(Grid& g) {
  const double cx = 195, cy = 15, r = 9.5;
  for (int j = 0; j < 30; ++j) {
    for (int k = 180; k < kColumns; ++k) {
      const double dx = k - cx, dy = (j - cy) * 1.0;
      const bool in_moon = dx * dx + dy * dy <= r * r;
      const double sx = k - (cx - 4.5), sy = j - (cy - 3.0);
      const bool in_shadow = sx * sx + sy * sy <= r * r;
      if (!in_moon || in_shadow) continue;
      const bool edge = dx * dx + dy * dy > (r - 1.2) * (r - 1.2) || sx * sx + sy * sy <= (r + 1.2) * (r + 1.2);
      g[j][k] = edge ? LightGrey : White;
    }
  }
}

// ---- The name ----

using Glyph5x7 = std::array<const char*, 7>;

const Glyph5x7* LetterShape(char c) {
  static const Glyph5x7 V = {"X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X..", "..X.."};
  static const Glyph5x7 O = {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."};
  static const Glyph5x7 R = {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"};
  static const Glyph5x7 A = {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"};
  static const Glyph5x7 N = {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"};
  static const Glyph5x7 T = {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."};
  static const Glyph5x7 H = {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"};
  static const Glyph5x7 E = {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"};
  static const Glyph5x7 L = {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"};
  static const Glyph5x7 Q = {".XXX.", "X...X", "X...X", "X...X", "X.X.X", "X..X.", ".XX.X"};
  static const Glyph5x7 U = {"X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."};
  static const Glyph5x7 D = {"XXX..", "X..X.", "X...X", "X...X", "X...X", "X..X.", "XXX.."};
  switch (c) {
    case 'V': return &V;
    case 'O': return &O;
    case 'R': return &R;
    case 'A': return &A;
    case 'N': return &N;
    case 'T': return &T;
    case 'H': return &H;
    case 'E': return &E;
    case 'L': return &L;
    case 'Q': return &Q;
    case 'U': return &U;
    case 'D': return &D;
    default: return nullptr;
  }
}

// A letter three times as large with its diagonals smoothed (the Scale3x
// rule), as a 15 x 21 mask.
using BigLetter = std::array<std::array<bool, 15>, 21>;

BigLetter Enlarge(const Glyph5x7& shape) {
  auto at = [&](int x, int y) { return x >= 0 && x < 5 && y >= 0 && y < 7 && shape[y][x] == 'X'; };
  BigLetter big{};
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool A = at(x - 1, y - 1), B = at(x, y - 1), C = at(x + 1, y - 1);
      const bool D = at(x - 1, y), E = at(x, y), F = at(x + 1, y);
      const bool G = at(x - 1, y + 1), H = at(x, y + 1), I = at(x + 1, y + 1);
      bool e[9];
      e[0] = D == B && D != H && B != F ? D : E;
      e[1] = (D == B && D != H && B != F && E != C) || (B == F && B != D && F != H && E != A) ? B : E;
      e[2] = B == F && B != D && F != H ? F : E;
      e[3] = (D == B && D != H && B != F && E != G) || (D == H && D != B && H != F && E != A) ? D : E;
      e[4] = E;
      e[5] = (B == F && B != D && F != H && E != I) || (H == F && D != H && B != F && E != C) ? F : E;
      e[6] = D == H && D != B && H != F ? D : E;
      e[7] = (D == H && D != B && H != F && E != I) || (H == F && D != H && B != F && E != G) ? H : E;
      e[8] = H == F && D != H && B != F ? F : E;
      for (int i = 0; i < 9; ++i) big[y * 3 + i / 3][x * 3 + i % 3] = e[i];
    }
  }
  return big;
}

constexpr int kLetterWidth = 15, kLetterHeight = 21, kLetterGap = 3;

int WordWidth(const std::string& word) {
  return static_cast<int>(word.size()) * (kLetterWidth + kLetterGap) - kLetterGap;
}

// The word centred on the row `top`, filled in bands of `colours` from top
// to bottom, with a shadow below and to the right.
void DrawWord(Grid& g, const std::string& word, int top, const std::vector<uint8_t>& colours, uint8_t shadow) {
  const int left = (kColumns - WordWidth(word)) / 2;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < word.size(); ++i) {
      const Glyph5x7* shape = LetterShape(word[i]);
      if (!shape) continue;
      const BigLetter big = Enlarge(*shape);
      const int x0 = left + static_cast<int>(i) * (kLetterWidth + kLetterGap);
      for (int y = 0; y < kLetterHeight; ++y) {
        for (int x = 0; x < kLetterWidth; ++x) {
          if (!big[y][x]) continue;
          if (pass == 0) {
            Set(g, x0 + x + 1, top + y + 1, shadow);
          } else {
            const size_t band = static_cast<size_t>(y) * colours.size() / kLetterHeight;
            Set(g, x0 + x, top + y, colours[band]);
          }
        }
      }
    }
  }
}

// ---- The city ----

void DrawBuilding(Grid& g, int left, int width, int top, uint8_t wall, uint8_t light) {
  for (int j = top; j < kRows - 1; ++j) {
    for (int k = left; k < left + width; ++k) {
      Set(g, k, j, wall);
      const bool window = (k - left) % 2 == 1 && (j - top) % 2 == 1 && k < left + width - 1 && j < kRows - 3;
      if (window && Random(5) < 2) Set(g, k, j, Random(6) == 0 ? uint8_t{LightGrey} : light);
    }
  }
}

void DrawCity(Grid& g) {
  // Tall towers frame the picture on either side of the text block.
  const struct {
    int left, width, top;
    uint8_t wall;
  } towers[] = {{0, 7, 66, DarkGrey}, {7, 9, 78, Blue}, {-1, 4, 88, Blue},
                {183, 10, 70, DarkGrey}, {193, 8, 62, Blue}, {201, 8, 82, DarkGrey}};
  for (const auto& t : towers) DrawBuilding(g, t.left, t.width, t.top, t.wall, Yellow);
  // Low blocks under the text block, none reaching above it.
  for (int k = 16; k < 184;) {
    const int width = 5 + static_cast<int>(Random(9));
    const int top = kTextBottom + 2 + static_cast<int>(Random(9));
    DrawBuilding(g, k, std::min(width, 184 - k), top, Random(2) ? DarkGrey : Blue, Random(3) ? Yellow : Brown);
    k += width;
  }
  for (int k = 0; k < kColumns; ++k) Set(g, k, kRows - 1, Black);  // the street
}

// ---- Output ----

bool WritePng(const char* path, const Grid& g) {
  std::vector<uint8_t> rgb(static_cast<size_t>(vq::kScreenWidth) * vq::kScreenHeight * 3, 0);
  for (int y = 0; y < vq::kScreenHeight; ++y) {
    const int j = std::min((y + 1) / 3, kRows - 1);
    for (int x = 0; x < vq::kScreenWidth; ++x) {
      const int k = std::clamp((x - 4) / 3, 0, kColumns - 1);
      const uint8_t c = y <= 1 ? uint8_t{Black} : g[j][k];  // the first row of cells lies apart: plain sky
      const vq::Rgb& p = vq::DefaultPalette[c];
      uint8_t* out = &rgb[(static_cast<size_t>(y) * vq::kScreenWidth + x) * 3];
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = vq::kScreenWidth;
  png.height = vq::kScreenHeight;
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path, 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "draw_title_picture",
      .operands = "title.png",
      .description = "Draws the game's title picture (the night sky, the city and the name) and\n"
                     "writes it as a PNG, for picture_from_png to turn into a picture file.\n",
      .fewest_operands = 1,
      .most_operands = 1};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const char* path = arguments->operands[0].c_str();
  Grid g{};
  DrawSky(g);
  DrawStars(g);
  DrawMoon(g);
  DrawCity(g);
  DrawWord(g, "VORANTHEL", 5, {White, Yellow, Yellow, LightRed, LightRed, Red}, Brown);
  DrawWord(g, "QUODA", 30, {White, LightCyan, LightCyan, LightBlue, LightBlue, Blue}, DarkGrey);
  if (!WritePng(path, g)) {
    std::fprintf(stderr, "draw_title_picture: %s: cannot write\n", path);
    return 1;
  }
  return 0;
}
