// The WebAssembly builds' C library words some errors otherwise than the
// native one does. The recordings' check for node says them in its lines (a
// recording that cannot be opened or read), which are to be the native
// check's lines: the errors that opening and reading a file can give are
// worded here as natively, the rest as the C library has them.
//
// Linked with --wrap=strerror, so that every caller gets these words.
#include <cerrno>

extern "C" char* __real_strerror(int error);

extern "C" char* __wrap_strerror(int error) {
  struct Words {
    int error;
    const char* text;
  };
  static constexpr Words kNative[] = {
      {ELOOP, "Too many levels of symbolic links"},
      {ENAMETOOLONG, "File name too long"},
      {EIO, "Input/output error"},
      {EMFILE, "Too many open files"},
      {ENOMEM, "Cannot allocate memory"},
      {EOVERFLOW, "Value too large for defined data type"},
      {EBUSY, "Device or resource busy"},
      {ESPIPE, "Illegal seek"},
      {ENOTTY, "Inappropriate ioctl for device"},
      {ETIMEDOUT, "Connection timed out"},
      {ENOTSUP, "Operation not supported"},
      {EDQUOT, "Disk quota exceeded"},
  };
  for (const Words& words : kNative)
    if (words.error == error) return const_cast<char*>(words.text);
  return __real_strerror(error);
}
