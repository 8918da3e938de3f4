// Draws the game's icon for a desktop's icon theme: draw_icons APP_ID DIR
// writes DIR/NxN/apps/APP_ID.png in the usual sizes and
// DIR/scalable/apps/APP_ID.svg, a square of the play field's own pixels.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "art/icon.h"
#include "platform/screen.h"
#include "tools/tool_arguments.h"

namespace {

// Edge lengths in pixels. Each entry also names its directory, so 48 goes to 48x48/apps; the usage
// text in main quotes the smallest and largest.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Returns false when libpng cannot write the file. The row stride of 0 tells libpng that the rows
// are packed tight, so icon.rgba must hold size * size * 4 bytes.
bool WritePng(const std::string& path, const vq::IconImage& icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.size);
  image.height = static_cast<png_uint_32>(icon.size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, icon.rgba.data(), 0, nullptr) != 0;
}

// The buffer fits '#', six digits and the closing zero exactly, which holds while each channel is
// at most 255.
std::string Hex(const vq::Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// The cut-out as rectangles, one for each run of a colour in a row, on the
// black of the night sky, inside the icon's rounded square.
std::string Svg() {
  const std::vector<uint8_t> cut = vq::IconCut();
  // The drawing's unit is one column's width, so the height is the row count stretched by the row
  // aspect; the inner group's scale does the same to the rectangles, which count in whole rows.
  const double height = vq::kIconCutHeight * vq::kRowAspect;
  const double radius = vq::kIconCornerRadius * vq::kIconCutWidth;
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
      << vq::kIconCutWidth << ' ' << height << "\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">\n"
      << "<clipPath id=\"corners\"><rect width=\"" << vq::kIconCutWidth << "\" height=\"" << height << "\" rx=\""
      << radius << "\" ry=\"" << radius << "\"/></clipPath>\n"
      << "<g clip-path=\"url(#corners)\">\n"
      << "<rect width=\"" << vq::kIconCutWidth << "\" height=\"" << height << "\" fill=\""
      << Hex(vq::DefaultPalette[0]) << "\"/>\n"
      << "<g transform=\"scale(1 " << vq::kRowAspect << ")\">\n";
  // Each row is cut into runs of equal colour numbers. A row 0 0 5 5 5 2 gives no rectangle for
  // the zeros, then one at x = 2 of width 3 and one at x = 5 of width 1.
  for (int y = 0; y < vq::kIconCutHeight; ++y) {
    const uint8_t* row = &cut[y * vq::kIconCutWidth];
    for (int x = 0; x < vq::kIconCutWidth;) {
      int end = x + 1;
      while (end < vq::kIconCutWidth && row[end] == row[x]) ++end;
      // Colour 0 is already there from the background rectangle.
      if (row[x] != 0)
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
            << Hex(vq::DefaultPalette[row[x]]) << "\"/>\n";
      // The loop header has no step: end is at least x + 1, so this always moves on.
      x = end;
    }
  }
  svg << "</g>\n</g>\n</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "draw_icons",
      .operands = "APP_ID DIR",
      .description = "Writes the game's icon as DIR/NxN/apps/APP_ID.png (16 to 256 pixels) and\n"
                     "DIR/scalable/apps/APP_ID.svg.\n",
      .fewest_operands = 2,
      .most_operands = 2};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const std::string id = arguments->operands[0];
  const std::filesystem::path dir = arguments->operands[1];
  // create_directories throws when it fails. Icons written before a failure stay on the disk.
  try {
    for (const int size : kSizes) {
      const std::filesystem::path apps = dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      std::filesystem::create_directories(apps);
      // The ending is appended, not swapped in as an extension, so an id with dots such as a.b.c
      // stays whole.
      const std::string path = (apps / (id + ".png")).string();
      if (!WritePng(path, vq::DrawIcon(size))) {
        std::cerr << "draw_icons: cannot write " << path << "\n";
        return 1;
      }
    }
    const std::filesystem::path scalable = dir / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    const std::string path = (scalable / (id + ".svg")).string();
    std::ofstream out(path, std::ios::binary);
    out << Svg();
    // The flush pushes out buffered text before the test, so a failed open and a failed write both
    // end here.
    if (!out.flush()) {
      std::cerr << "draw_icons: cannot write " << path << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "draw_icons: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
