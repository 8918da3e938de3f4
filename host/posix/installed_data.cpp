/*
 * Opens data files by trying a name as given through another file system and then, for a bare name
 * not found there, under the installed data directory. That directory is worked out from where the
 * running executable lies. Each open first clears the record of a missing name and sets it again
 * only when both places lack the file, so MissingFileNote speaks of the latest open alone.
 */
#include "host/posix/installed_data.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#ifndef VQ_DATA_FROM_BINDIR
#error "VQ_DATA_FROM_BINDIR: the data directory relative to the program's directory"
#endif

namespace vq::host {
namespace {

bool IsBareName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

}  // namespace

std::string InstalledDataDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.is_absolute()) return {};
  // Worked out on the text alone: /opt/x/bin/prog with "../share" gives /opt/x/share, whether or
  // not that directory exists.
  return (executable.parent_path() / VQ_DATA_FROM_BINDIR).lexically_normal().string();
}

// Trailing slashes go because opening adds its own: "/data//" becomes "/data", while a lone "/"
// stays.
InstalledDataFiles::InstalledDataFiles(FileSystem& base, std::string data_directory)
    : base_(base), data_directory_(std::move(data_directory)) {
  while (data_directory_.size() > 1 && data_directory_.back() == '/') data_directory_.pop_back();
}

std::unique_ptr<File> InstalledDataFiles::OpenForReading(const std::string& name, FileError& error) {
  missing_.reset();
  std::unique_ptr<File> file = base_.OpenForReading(name, error);
  // A name with a slash says where to look, so it gets no second place; errors other than NotFound
  // also stand as they are.
  if (file || error != FileError::NotFound || !IsBareName(name)) return file;
  if (!data_directory_.empty()) {
    FileError installed_error = FileError::None;
    file = base_.OpenForReading(data_directory_ + "/" + name, installed_error);
    if (file) {
      error = FileError::None;
      return file;
    }
    // A file that is there but cannot be read is reported as what it is.
    if (installed_error != FileError::NotFound && installed_error != FileError::PathNotFound) {
      error = installed_error;
      return nullptr;
    }
  }
  // `error` still holds NotFound from the first open, since the second one reported into its own
  // variable.
  missing_ = name;
  return nullptr;
}

std::optional<std::string> InstalledDataFiles::MissingFileNote() const {
  if (!missing_) return std::nullopt;
  const std::string where = data_directory_.empty()
                                ? "in the current directory (" + CurrentDirectory() +
                                      ") only, as the program's installation could not be located"
                                : "in the current directory (" + CurrentDirectory() + ") and in " + data_directory_;
  return "vorquoda: the file '" + *missing_ + "' was looked for " + where +
         "; start vorquoda in a directory that holds it (from a source checkout: ./play), or install the game's "
         "package again.";
}

}  // namespace vq::host
