// A file written under a temporary name beside the one it is for, which it
// takes only once it is whole: nothing half written is ever left under the
// final name, and the temporary file goes when it is not kept.
#pragma once

#include <string>

namespace vq::host {

class PartialFile {
 public:
  // Makes the temporary file, empty, in the folder of `final_path`.
  explicit PartialFile(const std::string& final_path);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Why it could not be made or kept (the system's words); empty while all
  // is well.
  const std::string& error() const { return error_; }
  const std::string& temporary_path() const { return temporary_; }
  // Open for writing, until kept.
  int fd() const { return fd_; }

  // Writes all of `bytes`; false with error() said.
  bool Write(const void* bytes, size_t size);
  bool WriteAt(const void* bytes, size_t size, long offset);
  // Closes it and gives it the final name; false with error() said.
  bool Keep();

 private:
  std::string final_;
  std::string temporary_;
  std::string error_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace vq::host
