// The browser build has no PNG library: a screen dump is refused with the
// reason, as any other dump that cannot be written.
#include "host/png_writer.h"

namespace vq {

bool WriteIndexedPng(const std::string& path, const uint8_t*, int, int, std::string& error) {
  error = path + ": PNG files cannot be written by this build";
  return false;
}

}  // namespace vq
