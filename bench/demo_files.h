// The committed demos the benchmarks play: a demo's folder in the source
// tree, and a file read whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vq::bench {

inline std::string DemoDirectory(const std::string& name) { return std::string(VQ_SOURCE_DIR "/demos/") + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vq::bench
