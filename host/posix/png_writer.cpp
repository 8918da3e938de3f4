#include "host/posix/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/posix/end_request.h"
#include "host/pc/pc_palette.h"

namespace vq {
namespace {

// libpng reports nothing itself: a failure becomes the one line of the caller.
extern "C" void FailQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
extern "C" void WarnQuietly(png_structp, png_const_charp) {}

constexpr png_uint_32 kPixelsAcross = 48, kPixelsDown = 35;

extern "C" void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}
extern "C" void FlushNothing(png_structp) {}

// The whole PNG in memory; empty when libpng fails.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, WarnQuietly);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, AppendToBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {host::DefaultPalette[i].r, host::DefaultPalette[i].g, host::DefaultPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  // The screen's pixels are taller than wide: 640 x 350 of them fill a 4:3
  // screen, so 48 across take the room of 35 down.
  png_set_pHYs(png, info, kPixelsAcross, kPixelsDown, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  png_set_packing(png);  // one byte per pixel in, four bits per pixel out
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace

bool WriteIndexedPng(int fd, const std::string& name, const uint8_t* pixels, int width, int height,
                     std::string& error) {
  const std::vector<uint8_t> bytes = EncodePng(pixels, width, height);
  const bool written =
      !bytes.empty() &&
      host::WriteFully(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  int failure = written ? 0 : errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (bytes.empty()) {
    error = name + ": cannot make the PNG";
    return false;
  }
  if (failure != 0) {
    error = name + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string& error) {
  // Without waiting for a reader: a named pipe that nobody reads is an error.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return WriteIndexedPng(fd, path, pixels, width, height, error);
}

}  // namespace vq
