// Reading numbers from a text file: the title picture's colour list.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/real.h"

namespace vq {

enum class FileMode { Input, Output, Append, Random, Binary };

struct FileChannel {
  uint8_t FileNumber = 0;
  FileMode Mode = FileMode::Input;
  std::unique_ptr<host::File> Handle;
  std::array<uint8_t, 512> Buffer{};
  uint16_t Fill = 0;
  uint16_t Position = 0;
  bool MoreData = true;
};

// The number a field's text stands for (radix prefixes, type marks, 19
// significant digits, through double precision to Real). "Overflow" or
// "Type mismatch" as the field demands.
Real ScanNumber(std::string_view field);

class PictureFiles {
 public:
  explicit PictureFiles(host::FileSystem& files) : files_(files) {}
  ~PictureFiles();

  void OpenPictureFile(std::string_view mode, int file_number, std::string_view name);
  Real ReadNumber(int file_number);
  // An empty list closes every channel.
  void ClosePictureFile(std::initializer_list<int> file_numbers);
  void CloseAllFiles();
  bool IsOpen(int file_number) const { return channels_.count(file_number) != 0; }

 private:
  std::map<int, FileChannel> channels_;
  host::FileSystem& files_;
};

}  // namespace vq
