// Turns an ordinary PNG into a title picture file: the image is scaled onto
// the title's grid of 3 x 3 cells and each cell takes the nearest of the
// sixteen colours (or, with --dither, an ordered dither between them).
//
//   picture_from_png [--dither] image.png quoda
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "tools/tool_arguments.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
};

bool ReadPng(const char* path, Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    error = png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;  // alpha is composed over black
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    error = "the image must be between 1 x 1 and 16384 x 16384 pixels";
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&png, &black, image.rgb.data(), 0, nullptr)) {
    error = png.message;
    return false;
  }
  return true;
}

// The cells as the title screen lays them out: 209 in the first row
// centred at x = 0, 3, ..., 624, then rows of 208 centred at x = 5, ..., 626,
// rows centred at y = 0, 3, ..., 348.
struct Cell {
  int x, y;
};

std::vector<std::vector<Cell>> CellRows() {
  std::vector<std::vector<Cell>> rows;
  for (int y = 0; y <= 348; y += 3) {
    std::vector<Cell>& row = rows.emplace_back();
    for (int x = y == 0 ? 0 : 5; x <= 626; x += 3) row.push_back({x, y});
  }
  return rows;
}

struct Colour {
  double r, g, b;
};

// The image's average colour over the screen's pixels x0..x1, y0..y1 (the
// image stretched over the whole 640 x 350 screen).
Colour AverageOver(const Image& image, int x0, int y0, int x1, int y1) {
  auto to_image = [](int v, int image_size, int screen_size) {
    return std::clamp(static_cast<int>(static_cast<long>(v) * image_size / screen_size), 0, image_size - 1);
  };
  const int ix0 = to_image(std::max(x0, 0), image.width, vq::kScreenWidth);
  const int ix1 = std::max(ix0, to_image(std::min(x1 + 1, vq::kScreenWidth), image.width, vq::kScreenWidth) - 1);
  const int iy0 = to_image(std::max(y0, 0), image.height, vq::kScreenHeight);
  const int iy1 = std::max(iy0, to_image(std::min(y1 + 1, vq::kScreenHeight), image.height, vq::kScreenHeight) - 1);
  Colour sum{0, 0, 0};
  int count = 0;
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      ++count;
    }
  }
  return {sum.r / count, sum.g / count, sum.b / count};
}

int NearestColour(Colour c) {
  int best = 0;
  double best_distance = 1e300;
  for (int i = 0; i < 16; ++i) {
    const vq::Rgb& p = vq::DefaultPalette[i];
    const double dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
    const double distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// A 4 x 4 Bayer matrix: the threshold of each cell, -0.5 .. +0.5.
double BayerThreshold(int column, int row) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kBayer[row & 3][column & 3] + 0.5) / 16.0 - 0.5;
}

// The palette's guns lie 0x55 apart: a dither spreads a cell over one step.
constexpr double kDitherSpread = 0x55;

std::string PictureText(const Image& image, bool dither) {
  std::string text;
  const auto rows = CellRows();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const Cell& cell = rows[r][i];
      Colour c = AverageOver(image, cell.x - 1, cell.y - 1, cell.x + 1, cell.y + 1);
      if (dither) {
        const double t = BayerThreshold(cell.x / 3, cell.y / 3) * kDitherSpread;
        c = {c.r + t, c.g + t, c.b + t};
      }
      if (i > 0) text += ' ';
      text += std::to_string(NearestColour(c));
    }
    text += "\r\n";
  }
  text += "666\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "picture_from_png",
      .operands = "image.png picture-file",
      .description = "Turns a PNG into a picture file for the title screen: one colour number of\n"
                     "the sixteen for each 3 x 3 cell of a 640 x 350 screen.\n",
      .switches = {{"--dither", "an ordered dither instead of the nearest colour"}},
      .fewest_operands = 2,
      .most_operands = 2};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const bool dither = arguments->Has("--dither");
  const char* paths[] = {arguments->operands[0].c_str(), arguments->operands[1].c_str()};

  Image image;
  std::string error;
  if (!ReadPng(paths[0], image, error)) {
    std::fprintf(stderr, "picture_from_png: %s: %s\n", paths[0], error.c_str());
    return 1;
  }
  std::ofstream out(paths[1], std::ios::binary);
  out << PictureText(image, dither);
  out.close();
  if (!out) {
    std::fprintf(stderr, "picture_from_png: %s: cannot write\n", paths[1]);
    return 1;
  }
  return 0;
}
