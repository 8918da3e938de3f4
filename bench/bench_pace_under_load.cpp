// The main loop's pace on the real game, on an idle machine and on one with a
// busy loop on every core:
//  - 7,001 passes at the default pace (4.0 s by their slots): their time in
//    live play, idle and loaded, and loaded / idle; and the whole run of a
//    replayed game of 7,001 passes, start to exit;
//  - after a 2 s stop in play (SIGSTOP, then SIGCONT), the most passes that
//    any one second runs, as a share of the pace: a burst of the passes
//    missed in the stop would show here;
//  - what play costs while nothing happens: the share of one core and the
//    game's wake-ups per second.
// The game runs in a window on an X server of the bench's own (Xvfb); the
// passes of live play are read from its --record file: a key pressed through
// XTest at a known moment is taken by the next pass, and the recording names
// that pass. Without Xvfb only the replays are timed, on SDL's dummy driver.
//
//   bench_pace_under_load [RUNS [BINARY]]   (RUNS of each, idle and loaded,
//                                            default 5; the game built here)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kPace = 1750;  // the default pace, asked for by name below
constexpr int kPasses = 7001;
std::string binary = VQ_BINARY;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An X server of the bench's own, on a display number that Xvfb itself
// finds free; ended when the bench ends, however it ends.
pid_t x_server = -1;

std::optional<std::string> StartXServer() {
  int number[2];
  if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(number) != 0) return std::nullopt;
  x_server = fork();
  if (x_server == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(number[0]);
    const std::string fd = std::to_string(number[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(number[1]);
  std::atexit([] {
    kill(x_server, SIGTERM);
    waitpid(x_server, nullptr, 0);
  });
  std::string text;
  char c;
  while (read(number[0], &c, 1) == 1 && c != '\n') text += c;
  close(number[0]);
  if (text.empty()) return std::nullopt;
  return ":" + text;
}

// A busy loop on every core while it lives.
class Load {
 public:
  Load() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
      loops_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& loop : loops_) loop.join();
  }
  size_t size() const { return loops_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// The game in `dir` with `arguments`, its standard input from `input`, its
// output and errors into files there.
pid_t Start(const std::string& dir, std::vector<std::string> arguments, const std::string& input) {
  arguments.insert(arguments.begin(), {binary, "--no-settings", "--mute"});
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(failed));
    std::exit(1);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Check(bool ok, const std::string& dir, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n%s%s", what, ReadFile(dir + "/out").c_str(), ReadFile(dir + "/err").c_str());
  std::exit(1);
}

// A recording of kPasses passes with no key pressed, then Escape: recorded
// with a key on every pass (the only way to keep a redirected input from
// ending the game), then those keys, which leave the picture as it was,
// taken out.
void MakeRecording(const std::string& dir) {
  std::ofstream(dir + "/keys", std::ios::binary) << "s" << std::string(kPasses - 1, '5') << "\x1b";
  const int status = Wait(Start(dir, {"--speed", "0", "--record", "keyed.rec"}, "keys"));
  Check(status == 0, dir, "the recording of 7,001 passes could not be made");
  std::istringstream lines(ReadFile(dir + "/keyed.rec"));
  std::ofstream bare(dir + "/pace.rec", std::ios::binary);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("pass ") || line.starts_with("pass 7001 ")) bare << line << "\n";
  bare.close();
  Check(Wait(Start(dir, {"--verify", "pace.rec"}, "/dev/null")) == 0, dir, "the recording of 7,001 passes is wrong");
}

double ReplaySeconds(const std::string& dir) {
  const auto start = Clock::now();
  const int status = Wait(Start(dir, {"--speed", "1750", "--replay", "pace.rec"}, "/dev/null"));
  const double seconds = Seconds(Clock::now() - start);
  Check(status == 0 && ReadFile(dir + "/out").find("matches the recording") != std::string::npos, dir,
        "the replay did not match");
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The game's window on the bench's X server, and keys pressed into it.
class GameWindow {
 public:
  explicit GameWindow(pid_t pid) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window gone meanwhile is no window
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    for (const auto give_up = Clock::now() + 30s; !window_ && Clock::now() < give_up;) {
      window_ = Find(DefaultRootWindow(display_), pid);
      if (!window_) std::this_thread::sleep_for(10ms);
    }
    if (window_) XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  ~GameWindow() {
    if (display_) XCloseDisplay(display_);
  }
  // Why there is no window to press keys into, if there is none.
  const char* missing() const {
    return !display_ ? "the bench's X server could not be reached" : window_ ? nullptr : "the game's window did not show";
  }
  void Tap(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XFlush(display_);
  }

 private:
  // The viewable window of `pid` at or below `under`.
  Window Find(Window under, pid_t pid) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    XWindowAttributes a{};
    const bool ours = XGetWindowProperty(display_, under, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &items, &after, &data) == Success &&
                      data && items == 1 && *reinterpret_cast<long*>(data) == pid;
    if (data) XFree(data);
    if (ours && XGetWindowAttributes(display_, under, &a) && a.map_state == IsViewable) return under;
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display_, under, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) found = Find(children[i], pid);
    if (children) XFree(children);
    return found;
  }

  Display* display_;
  Atom pid_atom_ = 0;
  Window window_ = 0;
};

// The passes that took each "a" of the main loop, in order, from a recording.
std::vector<long> PassesOfKeys(const std::string& text) {
  std::vector<long> passes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    long pass = 0, repeats = 1;
    char key[32] = {};
    const int n = std::sscanf(line.c_str(), "pass %ld key %31s x%ld", &pass, key, &repeats);
    if (n < 2 || std::strcmp(key, "a") != 0) continue;
    for (long r = 0; r < repeats; ++r) passes.push_back(pass + r);
  }
  return passes;
}

// Live play in the window: an "a" every 20 ms for 4.5 s, a 2 s stop, then
// keys again for 3 s. Each key's moment and the pass that took it.
struct LivePlay {
  std::vector<Clock::time_point> sent;
  std::vector<long> passes;
  size_t before_stop = 0;  // the keys before the stop
  Clock::time_point stopped, continued;
};

LivePlay PlayWithAStop(const std::string& dir) {
  const pid_t game = Start(dir, {"--speed", "1750", "--record", "live.rec"}, "/dev/null");
  GameWindow window(game);
  if (window.missing()) kill(game, SIGKILL);
  Check(!window.missing(), dir, window.missing());
  std::this_thread::sleep_for(500ms);
  window.Tap(XK_s);
  std::this_thread::sleep_for(300ms);
  LivePlay play;
  auto tap_for = [&](Clock::duration span) {
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < span; ++i) {
      std::this_thread::sleep_until(start + i * 20ms);
      play.sent.push_back(Clock::now());
      window.Tap(XK_a);
    }
  };
  tap_for(4500ms);
  play.before_stop = play.sent.size();
  std::this_thread::sleep_for(20ms);
  play.stopped = Clock::now();
  kill(game, SIGSTOP);
  std::this_thread::sleep_for(2s);
  play.continued = Clock::now();
  kill(game, SIGCONT);
  tap_for(3s);
  window.Tap(XK_Escape);
  Check(Wait(game) == 0, dir, "the live game failed");
  play.passes = PassesOfKeys(ReadFile(dir + "/live.rec"));
  Check(play.passes.size() == play.sent.size(), dir, "not every key pressed was taken");
  return play;
}

// The time of kPasses passes from the first key on, between the keys that
// come before the stop.
double SecondsForThePasses(const LivePlay& play) {
  const long last = play.passes[0] + kPasses;
  for (size_t j = 1; j < play.before_stop; ++j)
    if (play.passes[j] >= last) {  // between keys j - 1 and j
      const double share = double(last - play.passes[j - 1]) / double(play.passes[j] - play.passes[j - 1]);
      return Seconds(play.sent[j - 1] - play.sent[0]) + share * Seconds(play.sent[j] - play.sent[j - 1]);
    }
  return 0;
}

// The most passes run between two keys a second or more apart, from key
// `from` to key `to`, as a share of the pace.
double BusiestSecond(const LivePlay& play, size_t from, size_t to) {
  double most = 0;
  for (size_t i = from; i < to; ++i)
    for (size_t j = i + 1; j < to; ++j)
      if (play.sent[j] - play.sent[i] >= 1s) {
        most = std::max(most, (play.passes[j] - play.passes[i]) / Seconds(play.sent[j] - play.sent[i]) / kPace);
        break;
      }
  return most;
}

// The passes run from the last key before the stop to the first after it,
// beyond those that the time the game ran meanwhile accounts for.
long PassesAcrossTheStop(const LivePlay& play) {
  const size_t k = play.before_stop;
  const double ran = Seconds(play.stopped - play.sent[k - 1]) + Seconds(play.sent[k] - play.continued);
  return play.passes[k] - play.passes[k - 1] - std::lround(ran * kPace);
}

struct Figures {
  std::vector<double> replays, live;
  double busiest_before = 0, busiest_after = 0;
  long most_across = LONG_MIN;
};

void Measure(const std::string& dir, int runs, bool live, Figures& f) {
  for (int i = 0; i < runs; ++i) f.replays.push_back(ReplaySeconds(dir));
  for (int i = 0; live && i < runs; ++i) {
    const LivePlay play = PlayWithAStop(dir);
    f.live.push_back(SecondsForThePasses(play));
    f.busiest_before = std::max(f.busiest_before, BusiestSecond(play, 0, play.before_stop));
    f.busiest_after = std::max(f.busiest_after, BusiestSecond(play, play.before_stop, play.sent.size()));
    f.most_across = std::max(f.most_across, PassesAcrossTheStop(play));
  }
}

// The CPU time and the context switches (wake-ups) of a process so far.
struct Usage {
  double cpu_seconds = 0;
  long switches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string line = ReadFile(base + "/stat");
  std::istringstream stat(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) usage.cpu_seconds += std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
    std::istringstream status(ReadFile(task.path().string() + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        usage.switches += std::stol(line.substr(line.find(':') + 1));
  }
  return usage;
}

// Play in the window with no key pressed, measured over 5 s.
void IdlePlayCost(const std::string& dir) {
  const pid_t game = Start(dir, {"--speed", "1750"}, "/dev/null");
  GameWindow window(game);
  if (window.missing()) kill(game, SIGKILL);
  Check(!window.missing(), dir, window.missing());
  std::this_thread::sleep_for(500ms);
  window.Tap(XK_s);
  std::this_thread::sleep_for(1s);
  const Usage before = UsageOf(game);
  const auto start = Clock::now();
  std::this_thread::sleep_for(5s);
  const Usage after = UsageOf(game);
  const double span = Seconds(Clock::now() - start);
  window.Tap(XK_Escape);
  Wait(game);
  std::printf("idle play: %.2f %% of one core, %.0f wake-ups a second (all threads)\n",
              (after.cpu_seconds - before.cpu_seconds) / span * 100, (after.switches - before.switches) / span);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (argc > 2) binary = argv[2];
  const std::optional<std::string> display = StartXServer();
  const bool windowed = display.has_value();
  if (windowed) {
    setenv("DISPLAY", display->c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  } else {
    std::printf("no Xvfb: the replays on SDL's dummy driver only\n");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char pattern[] = "/tmp/vq_pace_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::filesystem::copy_file(VQ_SOURCE_DIR "/data/quoda", dir + "/quoda");
  MakeRecording(dir);

  Figures idle, loaded;
  Measure(dir, runs, windowed, idle);
  size_t loops = 0;
  {
    Load load;
    loops = load.size();
    Measure(dir, runs, windowed, loaded);
  }
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + std::to_string(x).substr(0, 5);
    return s;
  };
  std::printf("7,001 passes at %.0f a second (%.3f s by their slots), video %s, %d runs, %zu busy loops when loaded\n",
              kPace, kPasses / kPace, std::getenv("SDL_VIDEODRIVER"), runs, loops);
  if (windowed) {
    std::printf("  in live play, idle:   median %.3f s  (%s)\n", Median(idle.live), list(idle.live).c_str());
    std::printf("  in live play, loaded: median %.3f s  (%s)\n", Median(loaded.live), list(loaded.live).c_str());
    std::printf("  in live play, loaded / idle: %.3f (worst %.3f)\n", Median(loaded.live) / Median(idle.live),
                *std::max_element(loaded.live.begin(), loaded.live.end()) / Median(idle.live));
  }
  std::printf("  a replay, start to exit, idle:   median %.3f s  (%s)\n", Median(idle.replays), list(idle.replays).c_str());
  std::printf("  a replay, start to exit, loaded: median %.3f s  (%s)\n", Median(loaded.replays),
              list(loaded.replays).c_str());
  std::printf("  a replay, start to exit, loaded / idle: %.3f\n", Median(loaded.replays) / Median(idle.replays));
  if (windowed) {
    std::printf("the busiest second as a share of the pace, the worst of the runs: before a 2 s stop, after it;\n"
                "and the most passes run across the stop beyond those its running time accounts for\n");
    std::printf("  idle:   %.3f, %.3f, %+ld\n", idle.busiest_before, idle.busiest_after, idle.most_across);
    std::printf("  loaded: %.3f, %.3f, %+ld\n", loaded.busiest_before, loaded.busiest_after, loaded.most_across);
    IdlePlayCost(dir);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
