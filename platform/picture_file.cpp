#include "platform/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/errors.h"

namespace vq {
namespace {

constexpr size_t kBlockSize = std::tuple_size_v<decltype(FileChannel::Buffer)>;
static_assert(kBlockSize == 512);

constexpr uint8_t kCtrlZ = 26;
constexpr int kSignificantDigits = 19;
// The counters of a field stop here instead of wrapping: far beyond any file
// a disk holds, and any power of ten near it is infinite or zero anyway. Two
// of them added stay well inside 64 bits.
constexpr int64_t kCounterLimit = INT64_MAX / 4;

int64_t Clamped(int64_t v) { return std::clamp(v, -kCounterLimit, kCounterLimit); }

// One more decimal digit on a counter, saturating.
int64_t AppendDigit(int64_t counter, int digit) {
  return counter > (kCounterLimit - digit) / 10 ? kCounterLimit : counter * 10 + digit;
}

bool IsDigitOf(uint8_t c, unsigned radix, unsigned& digit) {
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  } else {
    return false;
  }
  return digit < radix;
}

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool IsTypeMark(uint8_t c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }

// The code for a host failure while the file is opened.
ErrorCode OpenFailure(host::FileError error) {
  switch (error) {
    case host::FileError::PathNotFound: return ErrorCode::PathNotFound;
    case host::FileError::AccessDenied: return ErrorCode::PathFileAccessError;
    case host::FileError::SharingViolation: return ErrorCode::PermissionDenied;
    case host::FileError::TooManyFiles: return ErrorCode::TooManyFiles;
    case host::FileError::NotReady: return ErrorCode::DiskNotReady;
    case host::FileError::MediaError: return ErrorCode::DiskMediaError;
    case host::FileError::DeviceError: return ErrorCode::DeviceIoError;
    case host::FileError::NotFound:
    case host::FileError::Ended:
    case host::FileError::None: break;
  }
  return ErrorCode::FileNotFound;
}

// The code for a host failure while the file is read or closed.
ErrorCode ReadFailure(host::FileError error) {
  switch (error) {
    case host::FileError::SharingViolation: return ErrorCode::PermissionDenied;
    case host::FileError::NotReady: return ErrorCode::DiskNotReady;
    case host::FileError::MediaError: return ErrorCode::DiskMediaError;
    case host::FileError::DeviceError: return ErrorCode::DeviceIoError;
    default: return ErrorCode::PathFileAccessError;
  }
}

std::optional<FileMode> ModeFromLetter(std::string_view mode) {
  if (mode.empty()) return std::nullopt;
  switch (Upper(static_cast<uint8_t>(mode.front()))) {
    case 'I': return FileMode::Input;
    case 'O': return FileMode::Output;
    case 'A': return FileMode::Append;
    case 'R': return FileMode::Random;
    case 'B': return FileMode::Binary;
    default: return std::nullopt;
  }
}

// Wildcards, control characters and the marks a file name cannot hold; a
// colon only right after a leading drive letter.
bool IsAcceptableName(std::string_view name) {
  constexpr std::string_view kForbidden = "*?\"+,:;<=>[]|";
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    const bool drive_colon = c == ':' && i == 1 && std::isalpha(static_cast<uint8_t>(name[0]));
    if (c < 32 || (kForbidden.find(static_cast<char>(c)) != std::string_view::npos && !drive_colon))
      return false;
  }
  return true;
}

// The next byte of the file, or nothing at the end of its data: the file's
// end or a Ctrl-Z, after which nothing more is ever read.
std::optional<uint8_t> NextByte(FileChannel& channel) {
  if (!channel.MoreData) return std::nullopt;
  if (channel.Position == channel.Fill) {
    host::FileError error = host::FileError::None;
    const size_t count = channel.Handle->Read(channel.Buffer, error);
    if (error == host::FileError::Ended) EndProgram();  // as after Escape
    if (error != host::FileError::None) FatalError(ReadFailure(error));
    channel.Fill = static_cast<uint16_t>(std::min(count, kBlockSize));
    channel.Position = 0;
    if (channel.Fill == 0) {
      channel.MoreData = false;
      return std::nullopt;
    }
  }
  const uint8_t c = channel.Buffer[channel.Position++];
  if (c == kCtrlZ) {
    --channel.Position;
    channel.MoreData = false;
    return std::nullopt;
  }
  return c;
}

// The byte just read is read again by the next call.
void GiveBack(FileChannel& channel) { --channel.Position; }

// After a CR: a LF right after it belongs to the same line end.
void TakeLineFeedAfterReturn(FileChannel& channel) {
  const std::optional<uint8_t> next = NextByte(channel);
  if (next && *next != '\n') GiveBack(channel);
}

// After a field that ended at a blank or at the end of the data: the blanks,
// and then one comma or one line end, belong to it.
void SkipToNextField(FileChannel& channel) {
  std::optional<uint8_t> c;
  do c = NextByte(channel);
  while (c && *c == ' ');
  if (!c || *c == ',') return;
  if (*c == '\r') return TakeLineFeedAfterReturn(channel);
  GiveBack(channel);
}

// Cuts the next field out of the file, character by character into the
// scanner; the rest of the line stays for the next read.
void ReadField(FileChannel& channel, NumberScanner& scanner) {
  std::optional<uint8_t> c;
  do c = NextByte(channel);
  while (c && *c == ' ');
  if (!c) FatalError(ErrorCode::InputPastEndOfFile);

  while (c) {
    switch (*c) {
      case '\r': return TakeLineFeedAfterReturn(channel);
      case ',': return;
      case ' ': return SkipToNextField(channel);
      case '\n':
        // A LF alone does not end the field; a CR right after it is dropped.
        scanner.Feed('\n');
        c = NextByte(channel);
        if (c && *c == '\r') c = NextByte(channel);
        continue;
      case 0: break;  // dropped
      default: scanner.Feed(*c);
    }
    c = NextByte(channel);
  }
  SkipToNextField(channel);  // the data ended
}

}  // namespace

// ---- Scanning a field ----

void NumberScanner::Feed(uint8_t c) {
  switch (phase_) {
    case Phase::Leading:
      if (c == ' ' || c == '\t' || c == '\n') return;
      if (c == '&') {
        phase_ = Phase::RadixLetter;
        return;
      }
      phase_ = Phase::DecimalStart;
      return FeedDecimal(c);
    case Phase::RadixLetter:
    case Phase::RadixStart:
    case Phase::RadixDigits: return FeedRadix(c);
    case Phase::Ended: return;
    default: return FeedDecimal(c);
  }
}

void NumberScanner::FeedRadix(uint8_t c) {
  c = Upper(c);
  if (phase_ == Phase::RadixLetter) {
    phase_ = Phase::RadixStart;
    radix_ = c == 'H' ? 16 : 8;
    if (c == 'H' || c == 'O') return;
    // "&" and anything else: an octal number starting right here.
  }
  if (phase_ == Phase::RadixStart) {
    phase_ = Phase::RadixDigits;
    if (c == '+' || c == '-') {
      negative_ = c == '-';
      return;
    }
  }
  unsigned digit = 0;
  if (!IsDigitOf(c, radix_, digit)) {
    phase_ = Phase::Ended;
    return;
  }
  if (radix_overflow_) return;
  radix_value_ = radix_value_ * radix_ + digit;
  radix_overflow_ = radix_value_ > UINT32_MAX;
}

void NumberScanner::FeedDecimal(uint8_t c) {
  // Inside a decimal number blanks and line breaks are ignored.
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return;
  c = Upper(c);
  const bool sign = c == '+' || c == '-';
  const bool digit = c >= '0' && c <= '9';
  switch (phase_) {
    case Phase::DecimalStart:
      phase_ = Phase::Mantissa;
      if (sign) {
        negative_ = c == '-';
        return;
      }
      [[fallthrough]];
    case Phase::Mantissa:
      if (digit) return AddMantissaDigit(c - '0');
      if (c == '.' && !seen_point_) {
        seen_point_ = true;
        return;
      }
      if (c == 'E' || c == 'D') {
        seen_exponent_ = true;
        phase_ = Phase::ExponentStart;
        return;
      }
      return EndNumber(c);
    case Phase::ExponentStart:
      phase_ = Phase::ExponentDigits;
      if (sign) {
        exponent_negative_ = c == '-';
        return;
      }
      [[fallthrough]];
    case Phase::ExponentDigits:
      if (!digit) return EndNumber(c);
      exponent_ = AppendDigit(exponent_, c - '0');
      return;
    default: return;
  }
}

void NumberScanner::AddMantissaDigit(int digit) {
  if (seen_point_) fraction_digits_ = Clamped(fraction_digits_ + 1);
  if (significant_ == 0 && digit == 0) {
    if (seen_point_) scale_ = Clamped(scale_ - 1);  // a zero between the point and the first digit
    return;
  }
  if (significant_ < kSignificantDigits) {
    digits_ = digits_ * 10 + static_cast<unsigned>(digit);
    ++significant_;
    if (seen_point_) scale_ = Clamped(scale_ - 1);
  } else if (!seen_point_) {
    scale_ = Clamped(scale_ + 1);  // a dropped digit still moves the point
  }
}

void NumberScanner::EndNumber(uint8_t c) {
  if (IsTypeMark(c)) type_mark_ = c;
  phase_ = Phase::Ended;
}

Real NumberScanner::Finish() const {
  return radix_ != 0 ? FinishRadix() : FinishDecimal();
}

Real NumberScanner::FinishRadix() const {
  if (radix_overflow_) FatalError(ErrorCode::Overflow);
  const int64_t value = radix_value_ < 65536 ? static_cast<int16_t>(radix_value_)
                                             : static_cast<int32_t>(static_cast<uint32_t>(radix_value_));
  return Real(static_cast<float>(negative_ ? -value : value));
}

Real NumberScanner::FinishDecimal() const {
  double value = 0;
  if (digits_ != 0) {
    const int64_t power = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
    const WideValue ten_power = TenToThe(std::abs(power));
    const WideValue exact = power >= 0 ? WideValue(digits_) * ten_power : WideValue(digits_) / ten_power;
    if (!(exact <= WideValue(DBL_MAX))) FatalError(ErrorCode::Overflow);
    value = static_cast<double>(exact);
    // Halfway between FLT_MAX and 2^128 and above rounds to infinity.
    constexpr double kSingleLimit = 0x1p128 - 0x1p103;
    if (value >= kSingleLimit) FatalError(ErrorCode::Overflow);
    // Below the smallest normal Real the number reads as 0.
    if (value < FLT_MIN) value = 0;
    if (negative_) value = -value;
  }
  CheckTypeMark(value);
  return Real(static_cast<float>(value));
}

void NumberScanner::CheckTypeMark(double value) const {
  bool met = true;
  switch (type_mark_) {
    case '%': met = !seen_point_ && !seen_exponent_ && value >= -32768 && value <= 32767; break;
    case '&': met = !seen_point_ && !seen_exponent_ && value >= INT32_MIN && value <= INT32_MAX; break;
    case '@': met = !seen_exponent_ && fraction_digits_ <= 4; break;
    default: break;  // "!", "#" or none
  }
  if (!met) FatalError(ErrorCode::TypeMismatch);
}

Real ScanNumber(std::string_view field) {
  NumberScanner scanner;
  for (char c : field) scanner.Feed(static_cast<uint8_t>(c));
  return scanner.Finish();
}

// ---- The channels ----

PictureFiles::~PictureFiles() {
  for (auto& [number, channel] : channels_) channel.Handle->Close();
}

void PictureFiles::OpenPictureFile(std::string_view mode, int file_number, std::string_view name) {
  if (file_number < 1 || file_number > 255) FatalError(ErrorCode::BadFileNameOrNumber);
  const std::optional<FileMode> file_mode = ModeFromLetter(mode);
  if (!file_mode) FatalError(ErrorCode::BadFileMode);
  if (name.empty()) FatalError(ErrorCode::BadFileNameOrNumber);
  if (!IsAcceptableName(name)) FatalError(ErrorCode::BadFileName);
  if (IsOpen(file_number)) FatalError(ErrorCode::FileAlreadyOpen);

  // Nothing in the game writes: every mode opens an existing file to read.
  host::FileError error = host::FileError::None;
  std::unique_ptr<host::File> handle = files_.OpenForReading(std::string(name), error);
  if (!handle) FatalError(OpenFailure(error));
  FileChannel& channel = channels_[file_number];
  channel.FileNumber = static_cast<uint8_t>(file_number);
  channel.Mode = *file_mode;
  channel.Handle = std::move(handle);
}

Real PictureFiles::ReadNumber(int file_number) {
  const auto it = channels_.find(file_number);
  if (it == channels_.end()) FatalError(ErrorCode::BadFileNameOrNumber);
  FileChannel& channel = it->second;
  if (channel.Mode == FileMode::Output || channel.Mode == FileMode::Append)
    FatalError(ErrorCode::InputPastEndOfFile);
  if (channel.Mode == FileMode::Binary) FatalError(ErrorCode::BadFileMode);
  NumberScanner scanner;
  ReadField(channel, scanner);
  return scanner.Finish();
}

void PictureFiles::ClosePictureFile(std::initializer_list<int> file_numbers) {
  if (file_numbers.size() == 0) return CloseAllFiles();
  host::FileError first_error = host::FileError::None;
  for (int number : file_numbers) {
    const auto it = channels_.find(number);
    if (it == channels_.end()) continue;
    const host::FileError error = it->second.Handle->Close();
    channels_.erase(it);
    if (first_error == host::FileError::None) first_error = error;
  }
  if (first_error != host::FileError::None) FatalError(ReadFailure(first_error));
}

void PictureFiles::CloseAllFiles() {
  // Every channel goes, even when the host fails to close one of them.
  host::FileError first_error = host::FileError::None;
  for (auto& [number, channel] : channels_) {
    const host::FileError error = channel.Handle->Close();
    if (first_error == host::FileError::None) first_error = error;
  }
  channels_.clear();
  if (first_error != host::FileError::None) FatalError(ReadFailure(first_error));
}

}  // namespace vq
