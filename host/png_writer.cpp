/*
 * Turns an image of palette indices, one byte per pixel, into a PNG file of 4 bits per pixel, with
 * its colours from the 16 entries of host::DefaultPalette. libpng encodes into a stdio stream that
 * closes when its owner goes, and a false result comes with its reason in `error`.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/pc_palette.h"

namespace vq {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot start a PNG";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // libpng reports a failure by jumping back here. `rows` is built before this point because a
  // jump out of its lifetime would skip its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": cannot write the PNG";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {host::DefaultPalette[i].r, host::DefaultPalette[i].g, host::DefaultPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_set_packing(png);  // one byte per pixel in, four bits per pixel out
  // Rows lie `width` bytes apart without padding: at width 320, row 2 begins at byte 640.
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last bytes may still sit in the stdio buffer, and FileCloser drops what fclose returns, so
  // a full disk has to show here.
  if (std::fflush(file.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vq
