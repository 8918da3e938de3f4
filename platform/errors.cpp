/*
 * Ends the program by exception and words the report of a failure. FatalError throws the code
 * together with its call site, the two values ErrorMessage and FormatLocation turn into text;
 * EndProgram's signal carries nothing. No state is kept between calls.
 */
#include "platform/errors.h"

#include <cstdio>
#include <cstring>

namespace vq {

// The views point at string literals, so they stay valid after the call.
std::string_view ErrorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::BadFileNameOrNumber: return "Bad file name or number";
    case ErrorCode::FileNotFound: return "File not found";
    case ErrorCode::BadFileMode: return "Bad file mode";
    case ErrorCode::FileAlreadyOpen: return "File already open";
    case ErrorCode::DeviceIoError: return "Device I/O error";
    case ErrorCode::InputPastEndOfFile: return "Input past end of file";
    case ErrorCode::BadFileName: return "Bad file name";
    case ErrorCode::TooManyFiles: return "Too many files";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::DiskNotReady: return "Disk not ready";
    case ErrorCode::DiskMediaError: return "Disk-media error";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    case ErrorCode::UnprintableError: break;
  }
  return "Unprintable error";
}

std::string FormatLocation(CallSite site) {
  // The segment tells the source file apart, the offset the place in it.
  uint32_t segment = 0;
  uint32_t offset = 0;
  if (site.known()) {
    // Only the name after the last slash is hashed, so the directory does not affect the segment.
    const char* base = std::strrchr(site.file, '/');
    base = base ? base + 1 : site.file;
    uint32_t hash = 2166136261u;  // FNV-1a over the file's name
    for (const char* c = base; *c; ++c) hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    segment = (hash ^ (hash >> 16)) & 0xFFFF;
    offset = (site.line * 4 + 2) & 0xFFFF;
  }
  // Nine characters and the terminator; both masks hold the numbers to four digits.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

// Throwing unwinds the stack, so destructors on the way to the handler still run.
void FatalError(ErrorCode code, CallSite site) { throw FatalErrorSignal{code, site}; }

void EndProgram() { throw EndProgramSignal{}; }

}  // namespace vq
