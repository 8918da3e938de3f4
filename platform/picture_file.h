// Reading numbers from a text file: the title picture's colour list.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/real.h"

namespace vq {

enum class FileMode { Input, Output, Append, Random, Binary };

struct FileChannel {
  uint8_t FileNumber = 0;
  FileMode Mode = FileMode::Input;
  std::unique_ptr<host::File> Handle;
  std::array<uint8_t, 512> Buffer{};
  uint16_t Fill = 0;
  uint16_t Position = 0;
  bool MoreData = true;
};

// Turns a field's characters, given one at a time, into the number they
// stand for. It keeps only what the value needs (the first 19 significant
// digits, and 64-bit counters that saturate), so that a field of any length
// takes the same small memory.
class NumberScanner {
 public:
  void Feed(uint8_t c);
  // "Overflow" for a value too large for Real, "Type mismatch" for a type
  // mark whose requirement fails.
  Real Finish() const;

 private:
  enum class Phase : uint8_t {
    Leading,         // blanks, tabs and LFs before the number
    RadixLetter,     // right after "&"
    RadixStart,      // a sign or the first digit of a hex or octal number
    RadixDigits,
    DecimalStart,    // a sign or the first character of the mantissa
    Mantissa,        // digits and at most one point
    ExponentStart,   // right after E or D: a sign or a digit
    ExponentDigits,
    Ended,           // the rest of the field is ignored
  };
  void FeedRadix(uint8_t c);
  void FeedDecimal(uint8_t c);
  void AddMantissaDigit(int digit);
  void EndNumber(uint8_t c);
  Real FinishRadix() const;
  Real FinishDecimal() const;
  void CheckTypeMark(double value) const;

  Phase phase_ = Phase::Leading;
  bool negative_ = false;
  // Hex and octal numbers.
  unsigned radix_ = 0;
  uint64_t radix_value_ = 0;
  bool radix_overflow_ = false;
  // Decimal numbers: value = digits_ x 10^(scale_ +/- exponent_).
  uint64_t digits_ = 0;
  int significant_ = 0;
  int64_t scale_ = 0;
  int64_t fraction_digits_ = 0;
  bool seen_point_ = false;
  bool seen_exponent_ = false;
  bool exponent_negative_ = false;
  int64_t exponent_ = 0;
  uint8_t type_mark_ = 0;
};

// The number a field's text stands for (radix prefixes, type marks, 19
// significant digits, through double precision to Real). "Overflow" or
// "Type mismatch" as the field demands.
Real ScanNumber(std::string_view field);

class PictureFiles {
 public:
  explicit PictureFiles(host::FileSystem& files) : files_(files) {}
  ~PictureFiles();

  void OpenPictureFile(std::string_view mode, int file_number, std::string_view name);
  Real ReadNumber(int file_number);
  // An empty list closes every channel.
  void ClosePictureFile(std::initializer_list<int> file_numbers);
  void CloseAllFiles();
  bool IsOpen(int file_number) const { return channels_.count(file_number) != 0; }

 private:
  std::map<int, FileChannel> channels_;
  host::FileSystem& files_;
};

}  // namespace vq
