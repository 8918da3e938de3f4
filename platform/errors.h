// The two ways the program ends, and the failures that lead to the first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq {

enum class ErrorCode : uint16_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  TypeMismatch = 13,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  UnprintableError = 255,
};

// The text of a code, "Unprintable error" for a code without an entry.
std::string_view ErrorMessage(ErrorCode code);

// Where in the game a failing platform operation was called from.
struct CallSite {
  const char* file = nullptr;
  uint32_t line = 0;
  // Used as a default argument, the place of the call that left it out.
  static constexpr CallSite Current(const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE()) {
    return CallSite{file, line};
  }
  bool known() const { return file != nullptr; }
};

// The report's location for a call site: "SSSS:OOOO", four upper-case hex
// digits, a colon and four more: the segment from the source file, the
// offset from the line. The game puts one platform call on a line, so that
// its call sites give different texts.
std::string FormatLocation(CallSite site);

// Thrown by FatalError; the handler around the game runs the end sequence.
struct FatalErrorSignal {
  ErrorCode code;
  CallSite site;
};

// Thrown by EndProgram: the normal, silent end.
struct EndProgramSignal {};

// Neither returns.
[[noreturn]] void FatalError(ErrorCode code, CallSite site = {});
[[noreturn]] void EndProgram();

}  // namespace vq
