// The real file system: files opened by name relative to the current
// directory, for reading only.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"

namespace vq::host {

class PosixFileSystem : public FileSystem {
 public:
  // The name is looked up exactly first; when no file has exactly that name,
  // a file in the same directory whose name differs only in letter case is
  // taken (the game looks its files up without regard to case).
  std::unique_ptr<File> OpenForReading(const std::string& name, FileError& error) override;
};

// What fstat says of a file a PosixFileSystem opened (which file it is:
// st_dev and st_ino); nullopt for any other file.
std::optional<struct stat> StatusOf(const File& file);

}  // namespace vq::host
