/*
 * Fingerprints the files a game reads and gathers the closing record of a finished game.
 * FingerprintedFiles wraps each file it opens so that the bytes read also go into one shared
 * Fingerprint, and closing such a file first reads what is left of it.
 */
#include "record/machine_overlay.h"

#include <algorithm>
#include <array>

#include "platform/number_format.h"
#include "platform/platform.h"

namespace vq::record {
namespace {

// Reads `file` on to its end, or to `limit` bytes in all, into `picture`.
void ReadOn(host::File& file, Fingerprint& picture, uint64_t limit) {
  std::array<uint8_t, 4096> buffer{};
  host::FileError error = host::FileError::None;
  while (picture.bytes() < limit) {
    // The limit counts bytes already in `picture`, not just those read here: with 5000 in it and a
    // limit of 6000, at most 1000 are asked for.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - picture.bytes()));
    const size_t n = file.Read(std::span(buffer).first(want), error);
    if (n == 0 || error != host::FileError::None) break;
    picture.Add(std::span(buffer).first(std::min(n, want)));
  }
}

class FingerprintedFile : public host::File {
 public:
  // `read` belongs to the FingerprintedFiles that opened this file, which must outlive it. Files
  // opened in turn add to the same fingerprint.
  FingerprintedFile(std::unique_ptr<host::File> under, Fingerprint& read) : under_(std::move(under)), read_(read) {}
  size_t Read(std::span<uint8_t> buffer, host::FileError& error) override {
    const size_t n = under_->Read(buffer, error);
    read_.Add(buffer.first(std::min(n, buffer.size())));
    return n;
  }
  // What the game leaves unread after its end mark belongs to the picture
  // file all the same.
  host::FileError Close() override {
    ReadOn(*under_, read_, kLargestPicture);
    return under_->Close();
  }

 private:
  std::unique_ptr<host::File> under_;
  Fingerprint& read_;
};

// The closing line is split at spaces and the score is one word of it, so spaces around the number
// must go.
std::string ScoreText(Real score) {
  std::string text = FormatNumber(score);
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<host::File> FingerprintedFiles::OpenForReading(const std::string& name, host::FileError& error) {
  std::unique_ptr<host::File> file = under_.OpenForReading(name, error);
  if (!file) return nullptr;
  return std::make_unique<FingerprintedFile>(std::move(file), read_);
}

Closing ClosingOf(Platform& platform, const GameEnding& ending, Real score, const Fingerprint& output) {
  Closing closing;
  closing.status = ending.status;
  closing.score = ScoreText(score);
  closing.passes = platform.passes();
  closing.tones = platform.tone_requests();
  host::Display& display = platform.screen().display();
  Fingerprint screen;
  // Without pixels the screen's value is that of a fingerprint with nothing added; the unlock is
  // called either way.
  if (const uint8_t* pixels = display.LockPixels()) screen.Add(std::span(pixels, host::kPixelCount));
  display.UnlockPixels({});
  closing.screen = screen.value();
  closing.output = output.value();
  if (ending.failure)
    closing.failure = Failure{FormatLocation(ending.failure->site), std::string(ErrorMessage(ending.failure->code))};
  return closing;
}

std::optional<Fingerprint> PictureNow(host::FileSystem& files, uint64_t limit) {
  Fingerprint picture;
  host::FileError error = host::FileError::None;
  std::unique_ptr<host::File> file = files.OpenForReading(std::string(kPictureFile), error);
  // Failing to open gives none, which callers can tell from the fingerprint of an empty file.
  if (!file) return std::nullopt;
  ReadOn(*file, picture, limit);
  file->Close();
  return picture;
}

}  // namespace vq::record
