// The built game at its prompt on a terminal with no window (the window
// cannot open): whatever signal ends or stops it, the terminal is given back
// as it was found first; stopped and continued, it reads raw keys again.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "test_support.h"

namespace vq {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr auto kBound = 10s;  // far more than any step needs
const std::string kPrompt = "Press any key to return to system";

// Waits until `holds` or the bound has passed; whether it holds.
bool Eventually(const std::function<bool()>& holds) {
  const auto deadline = steady_clock::now() + kBound;
  while (!holds()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class TerminalSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
    ASSERT_TRUE(found_.c_lflag & ICANON) << "a new terminal starts line by line";
    // No display: the window cannot open, and the report waits at the terminal.
    pid_ = testing::StartBinary({"--mute"}, testing::MakeTempDir(), slave_, slave_, slave_,
                                {"SDL_VIDEODRIVER=no-such-driver"});
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(Eventually([&] { return ReadOutput().find(kPrompt) != std::string::npos; })) << output_;
    ASSERT_TRUE(Eventually([&] { return Raw(); })) << "the prompt reads raw keys";
  }
  void TearDown() override {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // What the program wrote to the terminal so far.
  const std::string& ReadOutput() {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_;
  }
  bool Raw() {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & (ICANON | ECHO | ISIG));
  }
  bool AsFound() {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && now.c_lflag == found_.c_lflag && now.c_cc[VMIN] == found_.c_cc[VMIN];
  }
  // The raw wait status once the program ended or stopped; nullopt when it
  // did neither within the bound.
  std::optional<int> NextChange() {
    int status = 0;
    const bool changed = Eventually([&] { return waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_; });
    if (!changed) return std::nullopt;
    ended_ = !WIFSTOPPED(status);
    return status;
  }

  int master_ = -1, slave_ = -1;
  termios found_{};
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

TEST_F(TerminalSignalsTest, TheReportWaitsAtTheTerminal) {
  EXPECT_NE(output_.find("Illegal function call"), std::string::npos) << output_;
}

// Signals whose default ends the process: it ends by that signal, the
// terminal as it was. The requests to end finish the prompt as a key does.
struct EndingRow {
  int signal;
  std::optional<int> exit_status;  // nullopt: ends by the signal itself
};

void PrintTo(const EndingRow& row, std::ostream* out) { *out << strsignal(row.signal); }

class EndingSignalTest : public TerminalSignalsTest, public ::testing::WithParamInterface<EndingRow> {};

TEST_P(EndingSignalTest, LeavesTheTerminalAsItWasFound) {
  kill(pid_, GetParam().signal);
  const std::optional<int> status = NextChange();
  ASSERT_TRUE(status.has_value()) << "still running after " << strsignal(GetParam().signal);
  if (GetParam().exit_status) {
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), *GetParam().exit_status);
  } else {
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), GetParam().signal);
  }
  EXPECT_TRUE(AsFound()) << "the terminal was left raw by " << strsignal(GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(TerminalSignals, EndingSignalTest,
                         ::testing::Values(EndingRow{SIGQUIT, std::nullopt}, EndingRow{SIGUSR1, std::nullopt},
                                           EndingRow{SIGUSR2, std::nullopt}, EndingRow{SIGALRM, std::nullopt},
                                           EndingRow{SIGABRT, std::nullopt}, EndingRow{SIGRTMIN + 1, std::nullopt},
                                           EndingRow{SIGTERM, 255}, EndingRow{SIGHUP, 255}),
                         [](const auto& info) {
                           const int s = info.param.signal;
                           return s > SIGSYS ? "Realtime" + std::to_string(s) : std::string(sigabbrev_np(s));
                         });

// A stop signal from another program: the terminal as it was while stopped,
// raw again once continued, and the prompt still waits for its key.
class StoppingSignalTest : public TerminalSignalsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoppingSignalTest, RestoresWhileStoppedAndReadsRawKeysAgainAfter) {
  kill(pid_, GetParam());
  const std::optional<int> stopped = NextChange();
  ASSERT_TRUE(stopped.has_value());
  ASSERT_TRUE(WIFSTOPPED(*stopped));
  EXPECT_TRUE(AsFound()) << "the terminal stays raw while the program is stopped";
  kill(pid_, SIGCONT);
  EXPECT_TRUE(Eventually([&] { return Raw(); })) << "continued, the prompt reads raw keys again";
  ASSERT_EQ(write(master_, "x", 1), 1);
  const std::optional<int> ended = NextChange();
  ASSERT_TRUE(ended.has_value());
  ASSERT_TRUE(WIFEXITED(*ended));
  EXPECT_EQ(WEXITSTATUS(*ended), 255);
  EXPECT_TRUE(AsFound());
}

INSTANTIATE_TEST_SUITE_P(TerminalSignals, StoppingSignalTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Ctrl-Z and Ctrl-C typed at the prompt are keys there: they end the wait.
class TypedControlKeyTest : public TerminalSignalsTest, public ::testing::WithParamInterface<char> {};

TEST_P(TypedControlKeyTest, EndsTheWaitLikeAnyKey) {
  const char key = GetParam();
  ASSERT_EQ(write(master_, &key, 1), 1);
  const std::optional<int> ended = NextChange();
  ASSERT_TRUE(ended.has_value());
  ASSERT_TRUE(WIFEXITED(*ended)) << "stopped or killed by a typed key";
  EXPECT_EQ(WEXITSTATUS(*ended), 255);
  EXPECT_TRUE(AsFound());
}

INSTANTIATE_TEST_SUITE_P(TerminalSignals, TypedControlKeyTest, ::testing::Values('\x1a', '\x03'),
                         [](const auto& info) { return info.param == '\x1a' ? "CtrlZ" : "CtrlC"; });

}  // namespace
}  // namespace vq
