/*
 * Builds a file under a hidden temporary name in the destination's folder and renames it into
 * place at the end. The constructor creates it, the writes fill it, and Keep syncs, closes and
 * renames, in that order. Until Keep succeeds, the destructor removes the temporary file.
 */
#include "host/posix/partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vq::host {
namespace {

// The permissions a file made anew gets: everyone's read and write, less
// the process's mask.
mode_t NewFileMode() {
  // The mask can be read only by setting it, so it is put back at once; a mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PartialFile::PartialFile(const std::string& final_path) : final_(final_path) {
  const size_t slash = final_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  // For "out/a.png" this is "out/.a.png.partial-XXXXXX"; mkostemp overwrites the X's in place,
  // hence the writable buffer below.
  std::string pattern = folder + "." + name + ".partial-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  temporary_ = buffer.data();
  // mkostemp makes the file readable and writable by its owner only.
  fchmod(fd_, NewFileMode());
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) close(fd_);
  if (!kept_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool PartialFile::Write(const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    // A write may take only part of the bytes, so the loop goes on with the rest.
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Moves the file position, so a later Write goes on after these bytes.
bool PartialFile::WriteAt(const void* bytes, size_t size, long offset) {
  if (lseek(fd_, offset, SEEK_SET) < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  return Write(bytes, size);
}

bool PartialFile::Keep() {
  // The data must be on the disk before the name: a full disk may tell only
  // at the sync or the close.
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error_ = std::strerror(errno);
    return false;
  }
  const int fd = fd_;
  // Given up before the close, so that the destructor does not close the descriptor again even if
  // this close fails.
  fd_ = -1;
  if (close(fd) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  if (rename(temporary_.c_str(), final_.c_str()) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  kept_ = true;
  return true;
}

}  // namespace vq::host
