// The settings file's reader on any bytes: one complaint a line at most,
// each a single line, and never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vq::Options options;
  const std::vector<std::string> complaints = vq::ReadSettings(text, "settings", options);
  size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (complaints.size() > lines + 1) std::abort();
  for (const std::string& complaint : complaints)
    if (complaint.find('\n') != std::string::npos) std::abort();
  return 0;
}
