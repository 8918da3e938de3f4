// Reading the title picture's numbers: fields, numbers, channels, host errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "game/game.h"
#include "host/posix/posix_files.h"
#include "platform/picture_file.h"
#include "platform/program_end.h"
#include "test_support.h"

namespace vq::testing {
namespace {

using host::FileError;

// Reads `count` numbers from a file holding `contents`.
std::vector<float> ReadValues(const std::string& contents, size_t count) {
  // Declared before the reader, so it is destroyed after it and outlives the channel the reader
  // still has open.
  host::MemoryFileSystem files;
  files.Add("quoda", contents);
  PictureFiles reader(files);
  reader.OpenPictureFile("i", 1, "quoda");
  std::vector<float> values;
  // Reads exactly `count` numbers, so the contents need no sentinel. A failing read is not caught
  // here and fails the test that called.
  for (size_t i = 0; i < count; ++i) values.push_back(reader.ReadNumber(1).value());
  return values;
}

// How reading the file's numbers until 666 ends.
Ending ReadUntilSentinel(const std::string& contents) {
  // The opening is inside too, so its failure would also come back as an Ending.
  return RunCatching([&] {
    host::MemoryFileSystem files;
    files.Add("quoda", contents);
    PictureFiles reader(files);
    reader.OpenPictureFile("i", 1, "quoda");
    // Only the sentinel or a failed read leaves this loop. 666 is a whole number that a float
    // holds exactly, so comparing with != is sound.
    while (reader.ReadNumber(1).value() != 666) {
    }
  });
}

struct FieldCase {
  // Becomes part of the gtest name: letters, digits and underscores only, and unique within the
  // suite.
  const char* name;
  // A std::string and not a char pointer, so that contents may hold a NUL. Such a case must pass
  // its length, as NulDropped does with 5.
  std::string contents;
  // Their count also decides how many numbers are read. They are compared exactly, so a fraction
  // is written as a float literal to get the same rounding.
  std::vector<float> values;
};

class FieldsTest : public ::testing::TestWithParam<FieldCase> {};

// Numbers left in the file after the expected ones go unread; that Ctrl-Z really ends the data is
// shown by SentinelAfterCtrlZ among the failures.
TEST_P(FieldsTest, ReadsTheValuesInOrder) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(ReadValues(c.contents, c.values.size()), c.values);
}

// A blank, a comma or a CR ends a field, while tab, NUL and a lone LF are dropped, so "5\n6" is
// 56. An LF also takes a CR right after it along, unless it belongs to a CR LF itself: in
// "5\r\n\r\n6" the second CR ends an empty field, which reads as 0. Hex of up to 16 bits is
// signed, so &HFFFF is -1 but &H10000 is 65536. In MillionZerosAfterThePoint the 7 is decimal
// 1,000,001, and the exponent of 1,000,000 brings it back to 0.7.
INSTANTIATE_TEST_SUITE_P(
    PictureFile, FieldsTest,
    ::testing::Values(
        FieldCase{"CrLf", "5\r\n6\r\n7", {5, 6, 7}},
        FieldCase{"Blanks", "5 6   7", {5, 6, 7}},
        FieldCase{"Commas", "5,6 , 7, 8 ,9", {5, 6, 7, 8, 9}},
        FieldCase{"LeadingBlanks", "   5\r\n   6", {5, 6}},
        FieldCase{"BlanksAtLineEnd", "5   \r\n6  \r\n7", {5, 6, 7}},
        FieldCase{"EmptyLineIsZero", "5\r\n\r\n6", {5, 0, 6}},
        FieldCase{"CommaAtLineEndIsZero", "5,\r\n6,\r\n7", {5, 0, 6, 0, 7}},
        FieldCase{"TwoCommasAreZero", "5,,6", {5, 0, 6}},
        FieldCase{"LfAloneJoins", "5\n6\n", {56}},
        FieldCase{"LfThenCrStillJoins", "5\n\r6 7", {56, 7}},
        FieldCase{"TabJoins", "5\t6 7", {56, 7}},
        FieldCase{"NulDropped", std::string("1\0002 3", 5), {12, 3}},
        FieldCase{"CrAloneEndsField", "5\r6", {5, 6}},
        FieldCase{"LastNumberWithoutLineEnd", "1 2", {1, 2}},
        FieldCase{"CtrlZEndsData", "5 6\x1a 7", {5, 6}},
        FieldCase{"TrailingText", "12abc 3", {12, 3}},
        FieldCase{"TextIsZero", "abc - . \"7\" 1", {0, 0, 0, 0, 1}},
        FieldCase{"Exponents", "1.5E3 1D2 1e 1E+2 1e-2 2E 3", {1500, 100, 1, 100, 0.01f, 2, 3}},
        FieldCase{"Points", ".5 5. 1.2.3 -.25", {0.5f, 5, 1.2f, -0.25f}},
        FieldCase{"Signs", "+5 -5 5-3 1E5-3 --4", {5, -5, 5, 100000, 0}},
        FieldCase{"Hex", "&HF &hff &HFFFF &H7FFF &H8000 &H10000 &HFFFFFFFF &H-F &HG",
                  {15, 255, -1, 32767, -32768, 65536, -1, -15, 0}},
        FieldCase{"Octal", "&O17 &o777 &17 &9", {15, 511, 15, 0}},
        FieldCase{"SentinelForms", "666 666.0 +666 6.66E2 66600E-2 665.9",
                  {666, 666, 666, 666, 666, 665.9f}},
        FieldCase{"TinyIsZero", "1E-50 -1E-50 8E-46 1E-40", {0, 0, 0, 0}},
        FieldCase{"SmallestNormalKept", "1.2E-38", {1.2e-38f}},
        FieldCase{"BlanksInsideNumberIgnoredForm", "1\t2\n3", {123}},
        FieldCase{"TypeMarksAccepted", "5! 5# 5% -32768% 100000& 1.2345@ 2.5!x", {5, 5, 5, -32768, 100000, 1.2345f, 2.5f}},
        // Digits after the nineteenth count only for the place of the point.
        FieldCase{"ManyDigits",
                  "12345678901234567899999 0." + std::string(30, '0') + "1E31 " + std::string(5000, '0') + "7",
                  {static_cast<float>(1.234567890123456789e22), 1, 7}},
        // Fields longer than a million characters still place the point exactly.
        FieldCase{"MillionZerosAfterThePoint", "0." + std::string(1'000'000, '0') + "7E1000000", {0.7f}},
        FieldCase{"MillionZerosBeforeThePoint", "1" + std::string(1'000'019, '0') + "E-1000019", {1}},
        FieldCase{"TwoMillionZerosAndAFraction", "0." + std::string(2'000'000, '0') + "25E2000001", {2.5f}},
        // Exponents beyond any counter saturate, to zero or to Overflow.
        FieldCase{"HugeNegativeExponent", "1E-99999999999999999999999 " + std::string(30, '9') + "E-99999999999999999999", {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Contents that must fail before a 666 is read; `name` follows the same rules as in FieldCase.
struct FailureCase {
  const char* name;
  std::string contents;
  ErrorCode code;
};

class FieldFailuresTest : public ::testing::TestWithParam<FailureCase> {};

// The kind is checked as well as the code, since a scan that reached 666 would end as Returned and
// its code would say nothing.
TEST_P(FieldFailuresTest, FailsWithItsCode) {
  const Ending ending = ReadUntilSentinel(GetParam().contents);
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, GetParam().code);
}

// Data that merely runs out counts as past the end, even after a comma: "1,2," has no third field,
// whereas "5,\r\n" above has an empty one closed by its CR. Without a type mark, a value too large
// is Overflow: 1E39 fits a double but not a float. With a mark, a value that does not suit the
// type is TypeMismatch: 32768% is one above the 16-bit maximum, and 1.23456@ has one decimal more
// than the four accepted in 1.2345@.
INSTANTIATE_TEST_SUITE_P(
    PictureFile, FieldFailuresTest,
    ::testing::Values(FailureCase{"EmptyFile", "", ErrorCode::InputPastEndOfFile},
                      FailureCase{"OnlyBlanks", "    ", ErrorCode::InputPastEndOfFile},
                      FailureCase{"NoSentinel", "1 2 3\r\n", ErrorCode::InputPastEndOfFile},
                      FailureCase{"TrailingCommaThenEnd", "1,2,", ErrorCode::InputPastEndOfFile},
                      FailureCase{"SentinelAfterCtrlZ", "1\x1a 666", ErrorCode::InputPastEndOfFile},
                      FailureCase{"TooLargeForReal", "1E39", ErrorCode::Overflow},
                      FailureCase{"TooLargeForDouble", "1E400", ErrorCode::Overflow},
                      FailureCase{"HugeExponent", "1E99999999999999999999", ErrorCode::Overflow},
                      FailureCase{"HexBeyond32Bits", "&H100000000", ErrorCode::Overflow},
                      FailureCase{"IntegerMarkOutOfRange", "32768%", ErrorCode::TypeMismatch},
                      FailureCase{"IntegerMarkWithPoint", "1.0%", ErrorCode::TypeMismatch},
                      FailureCase{"IntegerMarkWithExponent", "1E2%", ErrorCode::TypeMismatch},
                      FailureCase{"LongMarkOutOfRange", "3000000000&", ErrorCode::TypeMismatch},
                      FailureCase{"CurrencyMarkFiveDecimals", "1.23456@", ErrorCode::TypeMismatch},
                      FailureCase{"CurrencyMarkExponent", "1E1@", ErrorCode::TypeMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

// The upper edge of the range, against the 1E39 that overflows. ScanNumber takes the text of one
// field, without a file; the second check goes through the reader, where 3.4E38 must let the loop
// reach 666.
TEST(PictureFile, LargestRealIsNoOverflow) {
  EXPECT_EQ(ScanNumber("3.4028235E38").value(), 3.4028235e38f);
  EXPECT_EQ(ReadUntilSentinel("3.4E38 666").kind, Ending::Returned);
}

// Numbers must survive the edges between blocks: the 342nd "15" has its 1 as the last byte of the
// second block and its 5 as the first of the third.
TEST(PictureFile, ReadsWholeBlocksOfTheFile) {
  std::string contents;
  for (int i = 0; i < 1000; ++i) contents += "15 ";
  contents += "666";
  host::MemoryFileSystem files;
  files.Add("quoda", contents);
  PictureFiles reader(files);
  reader.OpenPictureFile("i", 1, "quoda");
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(reader.ReadNumber(1).value(), 15);
  ASSERT_EQ(reader.ReadNumber(1).value(), 666);
  // Rounded up: 1000 * 3 + 3 = 3003 bytes make (3003 + 511) / 512 = 6 blocks, so at most 7 reads
  // are allowed. Reading byte by byte would take thousands.
  const int blocks = static_cast<int>((contents.size() + 511) / 512);
  EXPECT_LE(files.reads(), blocks + 1);  // plus the read that finds the end
}

// A file that is one field of `size` characters, made up as it is read, and
// that notes the heap in use at every read.
class EndlessFieldFile : public host::File {
 public:
  // Keeps a reference to `heap`, so the vector must outlive the file.
  EndlessFieldFile(size_t size, std::vector<size_t>& heap) : left_(size), heap_(heap) {}
  // Hands out as much as fits the buffer, and 0 without an error once `left_` is used up, which is
  // how the reader learns of the end.
  size_t Read(std::span<uint8_t> buffer, FileError& error) override {
    error = FileError::None;
    // glibc's count of bytes in allocated blocks. The sample goes into a vector that must have
    // room already, or its own growth would show up in the samples.
    heap_.push_back(mallinfo2().uordblks);
    const size_t n = std::min(buffer.size(), left_);
    // "1." and then zeros: the value stays 1 however long the field is.
    for (size_t i = 0; i < n; ++i) buffer[i] = position_ + i == 0 ? '1' : position_ + i == 1 ? '.' : '0';
    // Carried from read to read, so the "1." comes only at the very start and later buffers hold
    // nothing but zeros.
    position_ += n;
    left_ -= n;
    return n;
  }
  FileError Close() override { return FileError::None; }

 private:
  size_t left_;
  size_t position_ = 0;
  std::vector<size_t>& heap_;
};

// Opens any name as a new field of 8 << 20 = 8,388,608 characters. The samples live here and not
// in the file, so they can be looked at after reading.
class EndlessFieldFiles : public host::FileSystem {
 public:
  std::unique_ptr<host::File> OpenForReading(const std::string&, FileError& error) override {
    error = FileError::None;
    return std::make_unique<EndlessFieldFile>(size_t{8} << 20, heap);
  }
  std::vector<size_t> heap;
};

TEST(PictureFile, EndlessFieldTakesNoMoreMemory) {
  EndlessFieldFiles files;
  // In blocks of 512 bytes the field takes 16,384 reads, and one more finds its end, so 20,000
  // places suffice. Without them the vector would reallocate while measuring, by more than the 64
  // KB allowed below.
  files.heap.reserve(20000);
  PictureFiles reader(files);
  reader.OpenPictureFile("i", 1, "quoda");
  EXPECT_EQ(reader.ReadNumber(1).value(), 1);
  // Shows that the file really was read in small pieces to its end; with few samples the
  // comparison below would prove little. It also keeps minmax_element from returning the end of an
  // empty vector.
  ASSERT_GT(files.heap.size(), 16000u);
  // The heap's highest and lowest use during the one ReadNumber. What was allocated before the
  // first read is in every sample and cancels out.
  const auto [low, high] = std::minmax_element(files.heap.begin(), files.heap.end());
  EXPECT_LT(*high - *low, size_t{64} << 10) << "the field's 8 MB must not be kept";
}

// ---- Opening, reading and closing channels ----

Ending Open(std::string_view mode, int number, std::string_view name) {
  // New files and a new reader for each call, so no case finds channel 1 still open from the one
  // before.
  host::MemoryFileSystem files;
  files.Add("quoda", "1");
  // The drive is part of the stored name, so opening "C:quoda" succeeds only if the reader passes
  // the name on whole.
  files.Add("C:quoda", "1");
  PictureFiles reader(files);
  return RunCatching([&] { reader.OpenPictureFile(mode, number, name); });
}

// Channel numbers run from 1 to 255. An empty name fails like a bad number, while a forbidden
// character has a code of its own. None of those names exists here, so getting BadFileName and not
// FileNotFound shows that the name is checked before the host is asked. A colon passes as the
// second character, in "C:quoda", but not as the third, in "ab:c".
TEST(PictureFile, OpenChecksModeNumberAndName) {
  struct Case {
    std::string_view mode;
    int number;
    std::string_view name;
    Ending::Kind kind;
    // Compared only for cases that fail; the others leave it as {}.
    ErrorCode code;
  };
  const Case cases[] = {
      {"i", 1, "quoda", Ending::Returned, {}},
      {"INPUT", 255, "quoda", Ending::Returned, {}},
      {"o", 1, "quoda", Ending::Returned, {}},
      {"a", 1, "quoda", Ending::Returned, {}},
      {"R", 1, "quoda", Ending::Returned, {}},
      {"b", 1, "quoda", Ending::Returned, {}},
      {"", 1, "quoda", Ending::Failed, ErrorCode::BadFileMode},
      {"x", 1, "quoda", Ending::Failed, ErrorCode::BadFileMode},
      {"i", 0, "quoda", Ending::Failed, ErrorCode::BadFileNameOrNumber},
      {"i", 256, "quoda", Ending::Failed, ErrorCode::BadFileNameOrNumber},
      {"i", 1, "", Ending::Failed, ErrorCode::BadFileNameOrNumber},
      {"i", 1, "quo*", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "quod?", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "quo\x01", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a+b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a,b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a;b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a<b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a=b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a>b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a[b]", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a|b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "a\"b", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "ab:c", Ending::Failed, ErrorCode::BadFileName},
      {"i", 1, "C:quoda", Ending::Returned, {}},  // a drive letter's colon
      {"i", 1, "QUODA", Ending::Failed, ErrorCode::FileNotFound},  // this host has only "quoda"
      {"i", 1, "other", Ending::Failed, ErrorCode::FileNotFound},
  };
  for (const Case& c : cases) {
    const Ending ending = Open(c.mode, c.number, c.name);
    EXPECT_EQ(ending.kind, c.kind) << c.mode << " " << c.number << " " << c.name;
    if (c.kind == Ending::Failed) {
      EXPECT_EQ(ending.code, c.code) << c.mode << " " << c.number << " " << c.name;
    }
  }
}

TEST(PictureFile, ChannelsByNumber) {
  host::MemoryFileSystem files;
  files.Add("quoda", "7 8");
  files.Add("other", "9");
  PictureFiles reader(files);
  reader.OpenPictureFile("i", 1, "quoda");
  reader.OpenPictureFile("i", 2, "other");
  // Refused because the number is taken, not the file: "other" is already open on channel 2. The
  // refusal must leave channel 1 as it was, which the 7 read from it below shows.
  EXPECT_EQ(RunCatching([&] { reader.OpenPictureFile("i", 1, "other"); }).code, ErrorCode::FileAlreadyOpen);
  EXPECT_EQ(reader.ReadNumber(2).value(), 9);
  EXPECT_EQ(reader.ReadNumber(1).value(), 7);
  EXPECT_EQ(RunCatching([&] { reader.ReadNumber(3); }).code, ErrorCode::BadFileNameOrNumber);
  // Still two: the refused opening has left no third file open at the host.
  EXPECT_EQ(files.open_files(), 2);

  // Takes a list of channel numbers. Closing a channel that is not open is harmless, though
  // reading from one is an error.
  reader.ClosePictureFile({1});
  reader.ClosePictureFile({1});   // twice: nothing happens
  reader.ClosePictureFile({42});  // never opened: nothing happens
  EXPECT_FALSE(reader.IsOpen(1));
  EXPECT_EQ(files.open_files(), 1);
  // A closed channel fails with the same code as channel 3, which was never opened.
  EXPECT_EQ(RunCatching([&] { reader.ReadNumber(1); }).code, ErrorCode::BadFileNameOrNumber);

  reader.OpenPictureFile("i", 1, "quoda");  // read from its start again
  EXPECT_EQ(reader.ReadNumber(1).value(), 7);
  reader.ClosePictureFile({});  // no numbers: every channel
  EXPECT_EQ(files.open_files(), 0);
}

// The opening stands outside RunCatching because it must succeed in every mode; the mode shows
// only at the first read. "o" and "a" then act like a file at its end, "b" is refused as a mode,
// and "r" reads like "i".
TEST(PictureFile, ModesThatDoNotRead) {
  const struct {
    const char* mode;
    Ending::Kind kind;
    ErrorCode code;
  } cases[] = {{"o", Ending::Failed, ErrorCode::InputPastEndOfFile},
               {"a", Ending::Failed, ErrorCode::InputPastEndOfFile},
               {"b", Ending::Failed, ErrorCode::BadFileMode},
               {"r", Ending::Returned, {}}};
  for (const auto& c : cases) {
    host::MemoryFileSystem files;
    files.Add("quoda", "1");
    PictureFiles reader(files);
    reader.OpenPictureFile(c.mode, 1, "quoda");
    const Ending ending = RunCatching([&] { reader.ReadNumber(1); });
    EXPECT_EQ(ending.kind, c.kind) << c.mode;
    if (c.kind == Ending::Failed) {
      EXPECT_EQ(ending.code, c.code) << c.mode;
    }
  }
}

// The same host error can have two codes. NotFound, PathNotFound and TooManyFiles describe an
// opening, so during a read they become the general PathFileAccessError; the other errors keep one
// code for both.
TEST(PictureFile, HostErrorsMapToTheirCodes) {
  const struct {
    FileError error;
    ErrorCode at_open;
    ErrorCode at_read;
  } cases[] = {
      {FileError::NotFound, ErrorCode::FileNotFound, ErrorCode::PathFileAccessError},
      {FileError::PathNotFound, ErrorCode::PathNotFound, ErrorCode::PathFileAccessError},
      {FileError::AccessDenied, ErrorCode::PathFileAccessError, ErrorCode::PathFileAccessError},
      {FileError::SharingViolation, ErrorCode::PermissionDenied, ErrorCode::PermissionDenied},
      {FileError::TooManyFiles, ErrorCode::TooManyFiles, ErrorCode::PathFileAccessError},
      {FileError::NotReady, ErrorCode::DiskNotReady, ErrorCode::DiskNotReady},
      {FileError::MediaError, ErrorCode::DiskMediaError, ErrorCode::DiskMediaError},
      {FileError::DeviceError, ErrorCode::DeviceIoError, ErrorCode::DeviceIoError},
  };
  for (const auto& c : cases) {
    host::MemoryFileSystem files;
    files.Add("quoda", "1 2 3");
    files.FailOpen("quoda", c.error);
    PictureFiles opener(files);
    EXPECT_EQ(RunCatching([&] { opener.OpenPictureFile("i", 1, "quoda"); }).code, c.at_open);

    // Replaces the file, and must also lift the failure set by FailOpen, since the opening below
    // is not caught. The first field is 600 characters, longer than a block, so the very first
    // ReadNumber runs into the failing one. The host's error has to win: 600 digits read to their
    // end would be an Overflow.
    files.Add("quoda", std::string(600, '1') + " 666");
    files.FailRead("quoda", c.error, 512);  // the second block fails
    PictureFiles reader(files);
    reader.OpenPictureFile("i", 1, "quoda");
    EXPECT_EQ(RunCatching([&] { reader.ReadNumber(1); }).code, c.at_read);
  }
}

// ---- The real file system ----

class PosixFilesTest : public ::testing::Test {
 protected:
  // The stream is a temporary, closed at the end of the statement, so the contents are on disk
  // before a test opens the file. Binary mode keeps them byte for byte.
  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir + "/" + name, std::ios::binary) << contents;
  }
  // `error` tells how the opening went. A file that cannot be opened gives "", as an empty one
  // does, so the caller has to look at `error` to tell them apart.
  std::string ReadAll(const std::string& name, FileError& error) {
    std::unique_ptr<host::File> file = files.OpenForReading(dir + "/" + name, error);
    if (!file) return "";
    std::string contents;
    uint8_t block[512];
    FileError read_error = FileError::None;
    while (size_t n = file->Read(block, read_error)) contents.append(reinterpret_cast<char*>(block), n);
    // A read of 0 bytes ends the loop, so the error is needed to tell the file's end from a
    // failure.
    EXPECT_EQ(read_error, FileError::None);
    EXPECT_EQ(file->Close(), FileError::None);
    return contents;
  }
  // gtest builds a new fixture for each test, so each has a directory of its own and no names left
  // over from another.
  std::string dir = MakeTempDir();
  host::PosixFileSystem files;
};

// Needs a directory that tells case apart, or the second Write would overwrite the first. With
// both spellings there, each is found as written; "other" exists only as "Other" and is found by
// ignoring case.
TEST_F(PosixFilesTest, ExactNameFirstThenAnyCase) {
  Write("quoda", "exact");
  Write("QUODA", "upper");
  Write("Other", "other");
  FileError error = FileError::None;
  EXPECT_EQ(ReadAll("quoda", error), "exact");
  EXPECT_EQ(ReadAll("QUODA", error), "upper");
  EXPECT_EQ(ReadAll("other", error), "other");
  EXPECT_EQ(error, FileError::None);
}

// A missing last part is NotFound, but a missing directory before it is PathNotFound, and so is a
// plain file used as one. A directory in place of the file is AccessDenied.
TEST_F(PosixFilesTest, RefusalsSayWhy) {
  Write("plain", "x");
  ASSERT_EQ(::mkdir((dir + "/quoda").c_str(), 0755), 0);
  const struct {
    const char* name;
    FileError error;
  } cases[] = {{"missing", FileError::NotFound},
               {"nodir/quoda", FileError::PathNotFound},
               {"plain/quoda", FileError::PathNotFound},
               {"quoda", FileError::AccessDenied}};
  for (const auto& c : cases) {
    FileError error = FileError::None;
    EXPECT_EQ(files.OpenForReading(dir + "/" + c.name, error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// The whole way from the real host to the message: the AccessDenied of the test above becomes
// PathFileAccessError, as in the table of host errors. The full path goes through the name check,
// so the temporary directory's name must hold none of the characters refused there.
TEST_F(PosixFilesTest, PictureFileThatIsADirectory) {
  ASSERT_EQ(::mkdir((dir + "/quoda").c_str(), 0755), 0);
  PictureFiles reader(files);
  const Ending ending = RunCatching([&] { reader.OpenPictureFile("i", 1, dir + "/quoda"); });
  ASSERT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::PathFileAccessError);
  EXPECT_EQ(ErrorMessage(ending.code), "Path/File access error");
}

TEST_F(PosixFilesTest, ReadsAFileLargerThanABlock) {
  std::string contents;
  // Counts 0 to 15 over and over, with a line end after every 208th number and blanks between the
  // others. That makes some 4,700 bytes, more than nine blocks of 512, with numbers of one and two
  // digits, so block edges fall at varying places.
  for (int i = 0; i < 2000; ++i) contents += std::to_string(i % 16) + (i % 208 == 207 ? "\r\n" : " ");
  contents += "666\r\n";
  Write("quoda", contents);
  PictureFiles reader(files);
  reader.OpenPictureFile("i", 1, dir + "/quoda");
  // Stops at the first wrong number, since one lost or doubled at a block's edge would shift all
  // that follow.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(reader.ReadNumber(1).value(), i % 16) << i;
  EXPECT_EQ(reader.ReadNumber(1).value(), 666);
}

}  // namespace
}  // namespace vq::testing
