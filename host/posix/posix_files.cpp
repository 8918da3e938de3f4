#include "host/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "host/posix/end_request.h"

namespace vq::host {
namespace {

// The directory part of a name ("." for a bare name) and its last part.
struct SplitName {
  std::string directory;
  std::string base;
};

SplitName Split(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileError OpenErrorFrom(int error_number, const std::string& name) {
  switch (error_number) {
    case ENOENT: return DirectoryExists(Split(name).directory) ? FileError::NotFound : FileError::PathNotFound;
    case ENOTDIR: return FileError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return FileError::AccessDenied;
    case EMFILE:
    case ENFILE: return FileError::TooManyFiles;
    case EIO: return FileError::DeviceError;
    default: return FileError::NotFound;
  }
}

// The name of a file in the same directory that differs from `name` only in
// letter case; the first such name in byte order when there are several.
std::optional<std::string> FindIgnoringCase(const std::string& name) {
  const SplitName split = Split(name);
  if (split.base.empty()) return std::nullopt;
  DIR* dir = ::opendir(split.directory.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, split.base.c_str()) != 0) continue;
    if (!found || entry->d_name < *found) found = entry->d_name;
  }
  ::closedir(dir);
  if (!found) return std::nullopt;
  return split.directory == "." && name.find('/') == std::string::npos ? *found
                                                                         : split.directory + "/" + *found;
}

class PosixFile : public File {
 public:
  // `may_wait`: a named pipe, whose reads wait for its writer.
  PosixFile(int fd, bool may_wait) : fd_(fd), may_wait_(may_wait) {}
  ~PosixFile() override { Close(); }

  // A named pipe may keep the read waiting; a huge file only takes long.
  // Either way each read, one chunk, gives way to a request to end.
  size_t Read(std::span<uint8_t> buffer, FileError& error) override {
    error = FileError::None;
    for (;;) {
      if (EndRequested() || (may_wait_ && !WaitForDescriptor(fd_, POLLIN))) {
        error = FileError::Ended;
        return 0;
      }
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno == EIO ? FileError::DeviceError : FileError::AccessDenied;
      return 0;
    }
  }

  std::optional<struct stat> Status() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return st;
  }

  FileError Close() override {
    if (fd_ < 0) return FileError::None;
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted.
    return result != 0 && errno == EIO ? FileError::DeviceError : FileError::None;
  }

 private:
  int fd_;
  bool may_wait_;
};

// Opens without waiting for a writer (a named pipe), then reads block again.
int OpenDescriptor(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::unique_ptr<File> PosixFileSystem::OpenForReading(const std::string& name, FileError& error) {
  int fd = OpenDescriptor(name);
  int open_errno = errno;
  if (fd < 0 && open_errno == ENOENT) {
    if (const std::optional<std::string> other = FindIgnoringCase(name)) {
      fd = OpenDescriptor(*other);
      open_errno = errno;
    }
  }
  if (fd < 0) {
    error = OpenErrorFrom(open_errno, name);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // A directory, or a device whose data never ends: not a picture file.
    ::close(fd);
    error = FileError::AccessDenied;
    return nullptr;
  }
  error = FileError::None;
  return std::make_unique<PosixFile>(fd, S_ISFIFO(st.st_mode));
}

std::optional<struct stat> StatusOf(const File& file) {
  const auto* posix = dynamic_cast<const PosixFile*>(&file);
  return posix ? posix->Status() : std::nullopt;
}

}  // namespace vq::host
