// The game's data where the installation put it: a file system that looks a
// bare file name up in the current directory first and, only when no file
// there has that name, in the installed data directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/posix/posix_files.h"

namespace vq::host {

// The installed data directory of the running program, found from where its
// executable lies (VQ_DATA_FROM_BINDIR, relative to the executable's
// directory); empty when the executable cannot be located.
std::string InstalledDataDirectory();

class InstalledDataFiles : public FileSystem {
 public:
  // `base` opens names as given (relative to the current directory);
  // `data_directory` is searched second (none when empty).
  InstalledDataFiles(FileSystem& base, std::string data_directory);

  std::unique_ptr<File> OpenForReading(const std::string& name, FileError& error) override;

  // After the last open found its file in neither place: one line for the player saying
  // where it was looked for and how to start the game; nullopt otherwise.
  std::optional<std::string> MissingFileNote() const;

 private:
  FileSystem& base_;
  std::string data_directory_;
  std::optional<std::string> missing_;  // the name the last open found nowhere
};

// The real file system with the installed data behind it.
class PosixDataFiles : public InstalledDataFiles {
 public:
  PosixDataFiles() : InstalledDataFiles(posix_, InstalledDataDirectory()) {}

 private:
  PosixFileSystem posix_;
};

}  // namespace vq::host
