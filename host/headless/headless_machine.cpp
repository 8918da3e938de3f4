/*
 * Carries out the parts of the in-memory machine that need more than a line: the display's
 * opening, the key script, file reads with injected errors, console input and the end request. The
 * keyboard holds its script sorted by time and compares it with the shared clock, so a key can be
 * taken only once that clock has reached it. Waiting moves the clock forward to the next key.
 */
#include "host/headless/headless_machine.h"

#include <algorithm>
#include <cstring>

namespace vq::host {

bool HeadlessDisplay::Open() {
  if (!available_) return false;
  if (!open_) ++opens_;
  open_ = true;
  return true;
}

// Inserting after equal times is what keeps typed text in order, since TypeAt gives each character
// the same time.
void ScriptedKeyboard::PressAt(Time when, PcKey key) {
  // Keep the script in time order; keys pressed at the same time keep theirs.
  auto later = std::upper_bound(keys_.begin(), keys_.end(), when,
                                [](Time t, const Scripted& s) { return t < s.when; });
  keys_.insert(later, Scripted{when, key});
}

void ScriptedKeyboard::Type(std::string_view characters) { TypeAt(Time::zero(), characters); }

void ScriptedKeyboard::TypeAt(Time when, std::string_view characters) {
  for (char c : characters) PressAt(when, PcKey{static_cast<uint8_t>(c), 0});
}

std::optional<PcKey> ScriptedKeyboard::TakeKey() {
  ++polls_;
  if (keys_.empty() || keys_.front().when > clock_.Now()) return std::nullopt;
  PcKey key = keys_.front().key;
  keys_.pop_front();
  return key;
}

// Drops only keys already due; later ones stay in the script.
void ScriptedKeyboard::DiscardKeys() {
  const Time now = clock_.Now();
  while (!keys_.empty() && keys_.front().when <= now) keys_.pop_front();
}

std::optional<PcKey> ScriptedKeyboard::WaitForKey() {
  if (keys_.empty()) return std::nullopt;
  clock_.SleepUntil(keys_.front().when);
  return TakeKey();
}

void ScriptedKeyboard::AwaitKey() {
  clock_.SleepUntil(keys_.empty() ? clock_.Now() + kIdleStep : keys_.front().when);
}

// With now at 10 ms and t at 50 ms, a key due at 30 ends the sleep at 30, one due at 5 ends it at
// once, and one due at 80 leaves it at 50.
void ScriptedKeyboard::AwaitKeyUntil(Clock& clock, Time t) {
  if (&clock != &clock_) return clock.SleepUntil(t);
  clock_.SleepUntil(keys_.empty() ? t : std::min(t, std::max(keys_.front().when, clock_.Now())));
}

// Refers to the file system and its entry without owning them, so both must outlive it. The closed
// flag lets Close and the destructor lower the open count once between them.
class MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& owner, const MemoryFileSystem::Entry& entry)
      : owner_(owner), entry_(entry) {}
  ~MemoryFile() override {
    if (!closed_) --owner_.open_files_;
  }
  size_t Read(std::span<uint8_t> buffer, FileError& error) override {
    ++owner_.reads_;
    error = FileError::None;
    if (entry_.read_error != FileError::None && position_ >= entry_.fail_after) {
      error = entry_.read_error;
      return 0;
    }
    size_t end = entry_.contents.size();
    // Stops short at the failure point: with 10 bytes and fail_after 4, an 8-byte read returns 4
    // and the next one fails.
    if (entry_.read_error != FileError::None) end = std::min(end, entry_.fail_after);
    const size_t n = std::min(buffer.size(), end - std::min(end, position_));
    std::memcpy(buffer.data(), entry_.contents.data() + position_, n);
    position_ += n;
    return n;
  }
  FileError Close() override {
    if (!closed_) --owner_.open_files_;
    closed_ = true;
    return FileError::None;
  }

 private:
  MemoryFileSystem& owner_;
  const MemoryFileSystem::Entry& entry_;
  size_t position_ = 0;
  bool closed_ = false;
};

std::unique_ptr<File> MemoryFileSystem::OpenForReading(const std::string& name, FileError& error) {
  auto it = files_.find(name);
  if (it == files_.end()) {
    error = FileError::NotFound;
    return nullptr;
  }
  if (it->second.open_error != FileError::None) {
    error = it->second.open_error;
    return nullptr;
  }
  error = FileError::None;
  ++open_files_;
  return std::make_unique<MemoryFile>(*this, it->second);
}

std::optional<uint8_t> CapturedConsole::ReadInputByte() {
  if (input_position >= input.size()) return std::nullopt;
  return static_cast<uint8_t>(input[input_position++]);
}

// Pending keys include those not yet due, so a script with later keys keeps the game running.
bool HeadlessMachine::EndRequested() const {
  return end_requested_ || (end_when_keys_run_out && keyboard_.pending() == 0);
}

}  // namespace vq::host
