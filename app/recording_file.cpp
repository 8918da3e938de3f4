#include "app/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "host/posix/posix_files.h"
#include "record/recording.h"

namespace vq {
namespace {

// Enough of a file for its first line, and comments a person put before it.
constexpr size_t kHeadBytes = 64 * 1024;

// A descriptor closed when it goes, unless given away.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `file` is the one the game is about to read its picture from.
bool IsThePicture(const struct stat& file, host::FileSystem& pictures) {
  host::FileError error = host::FileError::None;
  const std::unique_ptr<host::File> picture = pictures.OpenForReading(std::string(record::kPictureFile), error);
  if (!picture) return false;
  const std::optional<struct stat> found = host::StatusOf(*picture);
  picture->Close();
  return found && SameFile(*found, file);
}

// Whether the plain file open at `fd` holds a recording, or nothing at all.
bool HoldsARecordingOrNothing(int fd, const struct stat& file) {
  if (file.st_size == 0) return true;
  std::string head(kHeadBytes, '\0');
  ssize_t n = 0;
  do n = pread(fd, head.data(), head.size(), 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  head.resize(static_cast<size_t>(n));
  return record::StartsAsRecording(head);
}

std::string Failed(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::variant<std::FILE*, std::string> OpenRecordingFile(const std::string& path, host::FileSystem& pictures) {
  // A new file, or else the one there as it stands: nothing is emptied
  // before it is known to be a recording.
  Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  const bool created = file.fd() >= 0;
  if (!created && errno != EEXIST) return Failed(path, "cannot be created");
  if (!created) file.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (file.fd() < 0) return Failed(path, "cannot be written");
  struct stat status {};
  if (fstat(file.fd(), &status) != 0) return Failed(path, "cannot be written");
  // A file made here counts too: the game would read it as its picture
  // where it comes first in the game's search ('quoda' beside 'QUODA').
  if (IsThePicture(status, pictures)) {
    struct stat now {};
    if (created && stat(path.c_str(), &now) == 0 && SameFile(now, status)) unlink(path.c_str());
    return path + ": is the picture file '" + std::string(record::kPictureFile) +
           "' the game reads; a recording never writes over it";
  }
  const bool plain = S_ISREG(status.st_mode);
  if (plain && !created && !HoldsARecordingOrNothing(file.fd(), status))
    return path + ": is there and is not a recording; a recording writes over no other file";
  if (plain) {
    if (ftruncate(file.fd(), 0) != 0) return Failed(path, "cannot be written");
    fcntl(file.fd(), F_SETFL, fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
  } else {
    // A pipe or a device: written to as before, once something reads it.
    file.Reset(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) return Failed(path, "cannot be written");
  }
  std::FILE* out = fdopen(file.fd(), "w");
  if (!out) return Failed(path, "cannot be written");
  file.Release();
  return out;
}

}  // namespace vq
