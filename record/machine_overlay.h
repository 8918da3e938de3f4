// A machine that is another one but for the parts a recording or a replay
// puts in their place, and the outcome of a game as its closing record says.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include "host/host.h"
#include "platform/program_end.h"
#include "platform/real.h"
#include "record/recording.h"

namespace vq {
class Platform;
}

namespace vq::record {

class MachineOverlay : public host::Machine {
 public:
  explicit MachineOverlay(host::Machine& under) : under_(under) {}
  host::Clock& clock() override { return under_.clock(); }
  host::Display& display() override { return under_.display(); }
  host::Keyboard& keyboard() override { return keyboard_ ? *keyboard_ : under_.keyboard(); }
  host::Speaker& speaker() override { return speaker_ ? *speaker_ : under_.speaker(); }
  host::FileSystem& files() override { return files_ ? *files_ : under_.files(); }
  host::Console& console() override { return console_ ? *console_ : under_.console(); }
  bool EndRequested() const override { return under_.EndRequested(); }
  host::Time TimePaused() const override { return under_.TimePaused(); }

  host::Keyboard* keyboard_ = nullptr;
  host::Speaker* speaker_ = nullptr;
  host::FileSystem* files_ = nullptr;
  host::Console* console_ = nullptr;

 private:
  host::Machine& under_;
};

// Another console, with what goes to standard output fingerprinted.
class FingerprintedConsole : public host::Console {
 public:
  explicit FingerprintedConsole(host::Console& under) : under_(under) {}
  bool InputRedirected() const override { return under_.InputRedirected(); }
  bool OutputRedirected() const override { return under_.OutputRedirected(); }
  void Write(std::string_view bytes) override {
    output_.Add(bytes);
    under_.Write(bytes);
  }
  std::optional<uint8_t> ReadInputByte() override { return under_.ReadInputByte(); }
  void TellTerminal(std::string_view line) override { under_.TellTerminal(line); }
  bool WaitForTerminalKey() override { return under_.WaitForTerminalKey(); }
  const Fingerprint& output() const { return output_; }

 private:
  host::Console& under_;
  Fingerprint output_;
};

// The console of a replayed game: the streams as they were recorded,
// standard output fingerprinted and dropped, nothing read, no prompt waited
// for; lines for the terminal go to `terminal` when there is one.
class ReplayConsole : public host::Console {
 public:
  ReplayConsole(const Header& header, host::Console* terminal) : header_(header), terminal_(terminal) {}
  bool InputRedirected() const override { return header_.input_redirected; }
  bool OutputRedirected() const override { return header_.output_redirected; }
  void Write(std::string_view bytes) override { output_.Add(bytes); }
  std::optional<uint8_t> ReadInputByte() override { return std::nullopt; }
  void TellTerminal(std::string_view line) override {
    if (terminal_) terminal_->TellTerminal(line);
  }
  bool WaitForTerminalKey() override { return false; }
  const Fingerprint& output() const { return output_; }

 private:
  const Header& header_;
  host::Console* terminal_;
  Fingerprint output_;
};

// Another file system, with every byte of its files fingerprinted: those the
// game reads, and once it closes a file the rest of it.
class FingerprintedFiles : public host::FileSystem {
 public:
  explicit FingerprintedFiles(host::FileSystem& under) : under_(under) {}
  std::unique_ptr<host::File> OpenForReading(const std::string& name, host::FileError& error) override;
  const Fingerprint& read() const { return read_; }

 private:
  host::FileSystem& under_;
  Fingerprint read_;
};

// A keyboard nobody types on: a replay's own keys come from the recording.
class NoKeys : public host::Keyboard {
 public:
  std::optional<host::PcKey> TakeKey() override { return std::nullopt; }
  void DiscardKeys() override {}
  std::optional<host::PcKey> WaitForKey() override { return std::nullopt; }
  void AwaitKey() override {}
};

class SilentSpeaker : public host::Speaker {
 public:
  void Schedule(const host::ToneSegment&) override {}
  void Silence() override {}
};

// The closing record of a game that has just ended on `platform`.
Closing ClosingOf(Platform& platform, const GameEnding& ending, Real score, const Fingerprint& output);

// The picture file as `files` has it now, up to its first `limit` bytes;
// none when it cannot be opened.
std::optional<Fingerprint> PictureNow(host::FileSystem& files, uint64_t limit);

}  // namespace vq::record
