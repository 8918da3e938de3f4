// The window host as a player meets it, measured on the current X display:
// starts the real binary on a terminal of its own and reports, for each run,
//   - exec to the first picture: the time until the window first shows the
//     picture it then keeps (the complete title screen), read back from it,
//     and to the first picture it showed at all;
//   - peak RSS and threads on the title screen;
//   - wake-ups per second (context switches of all its threads) and CPU on
//     the idle title screen, and the sound server's CPU meanwhile;
//   - key-to-pixel latency: an XTest press of "6" during play, then the
//     window's pixels read at the sight until its new right arm shows.
// With --other COMMAND... it measures another program the same way, at its
// own prompt: the first picture, RSS, threads, wake-ups and CPU, and for the
// latency the time from an XTest "a" to the first change of the window.
//
// With --versus TITLE COMMAND... it measures the game and the other program
// (its window found by its pid, or by a name that holds TITLE) in turn, run
// after run, each the same way: the same watch of the windows, the same
// looks, the same settling before its start.
// --start-only measures only the first picture (and the peak RSS then);
// --show-pictures tells every picture the window showed meanwhile, and when.
// The window is found among those made on the root, framed by a window
// manager or not; only its part on the screen is read.
//
//   bench_window [--runs N] [--keys N] [--sound] [--start-only] [--show-pictures]
//                [--binary PATH] [--data DIR] [--title T] [--other-in DIR]
//                [--other COMMAND ARGS... | --versus TITLE COMMAND ARGS...]
//
// bench/startup_side_by_side.sh runs the side by side with the emulator's
// prompt on an X server of its own, under a window manager, with a sound
// server that plays into nothing.
//
// The game starts in its data (--data); the other program where the
// benchmark was started, or in --other-in DIR: the game's data for the game
// itself in the other slot, which elsewhere shows no title but an error.
//
// --sound adds the time from a space bar (a shot's click) to its first sample
// leaving the sound server, read back through the server's monitor with
// parec, while the audio device is open.
//
// Without a display it says so and exits 0.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/ioctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/sdl/window_layout.h"

namespace {

using vq::host::PictureArea;
using vq::host::PixelRect;

constexpr double kStartSeconds = 3.0;  // the picture is complete well before
constexpr double kIdleSeconds = 5.0;
// Before each start: the X server and the window manager are done with the
// program before, which they still clear away (its window, its memory)
// for a moment after it ends, at the expense of the next one's start.
constexpr double kSettleSeconds = 0.5;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- What /proc tells of a process ----

struct ProcessFigures {
  double cpu_seconds = 0;  // user and system
  long switches = 0;       // context switches of all threads
  int threads = 0;
  long peak_rss_kib = 0;
};

long StatusField(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + name.size() + 1);
}

ProcessFigures ReadProcess(pid_t pid) {
  ProcessFigures f;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) {
        stime = std::atol(field.c_str());
        break;
      }
    }
    f.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  const std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(task_dir.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      ++f.threads;
      const std::string status = ReadFile(task_dir + "/" + e->d_name + "/status");
      f.switches += StatusField(status, "voluntary_ctxt_switches") + StatusField(status, "nonvoluntary_ctxt_switches");
    }
    closedir(dir);
  }
  f.peak_rss_kib = StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
  return f;
}

std::optional<pid_t> FindProcess(std::string_view name) {
  std::optional<pid_t> found;
  if (DIR* dir = opendir("/proc")) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::string comm = ReadFile(std::string("/proc/") + e->d_name + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) found = std::atoi(e->d_name);
    }
    closedir(dir);
  }
  return found;
}

// ---- The program under test, on a terminal of its own ----

struct Child {
  pid_t pid = -1;
  int terminal = -1;
  std::thread drain;  // reads what it writes to the terminal, so that it never blocks
};

bool Start(Child& child, const std::vector<std::string>& command, const std::string& directory) {
  int slave = -1;
  if (openpty(&child.terminal, &slave, nullptr, nullptr, nullptr) != 0) return false;
  child.pid = fork();
  if (child.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    close(slave);
    close(child.terminal);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  const int fd = child.terminal;
  child.drain = std::thread([fd] {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  return child.pid > 0;
}

int Finish(Child& child, double bound_seconds) {
  int status = -1;
  const double deadline = Now() + bound_seconds;
  while (Now() < deadline) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) break;
    SleepFor(0.01);
  }
  if (waitpid(child.pid, &status, WNOHANG) == 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    status = -1;
  }
  close(child.terminal);
  child.drain.join();
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- The window, read back ----

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<long> PropertyCardinal(Display* d, Window w, Atom property) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) != Success)
    return std::nullopt;
  std::optional<long> value;
  if (data && items == 1 && format == 32) value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 1;
}

// Whether `w` belongs to the program: its _NET_WM_PID is `pid`, or its name
// holds `title` (for a program that tells no pid).
bool IsTheProgramsWindow(Display* d, Window w, pid_t pid, const std::string& title) {
  static const Atom kPid = XInternAtom(d, "_NET_WM_PID", False);
  bool ours = PropertyCardinal(d, w, kPid) == pid;
  if (!ours && !title.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      ours = std::string(name).find(title) != std::string::npos;
      XFree(name);
    }
  }
  return ours;
}

// The viewable window of `pid` (or named with `title`) among those under
// `under`, asked of the server window by window.
Window FindWindow(Display* d, Window under, pid_t pid, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    if (IsTheProgramsWindow(d, children[i], pid, title) && Viewable(d, children[i])) found = children[i];
    if (!found) found = FindWindow(d, children[i], pid, title);
  }
  if (children) XFree(children);
  return found;
}

// The part of a window that lies on the screen, in the window's own
// coordinates: the X server reads back no pixel beyond the screen's edge,
// and a window manager's frame may push a window that fits the desktop a
// pixel or two past it.
struct Visible {
  int x = 0, y = 0, width = 0, height = 0;
};

Visible OnScreen(Display* d, Window w, const XWindowAttributes& a) {
  int left = 0, top = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &left, &top, &child);
  const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
  Visible v;
  v.x = std::max(0, -left);
  v.y = std::max(0, -top);
  v.width = std::min(a.width, screen_w - left) - v.x;
  v.height = std::min(a.height, screen_h - top) - v.y;
  if (v.width < 0) v.width = 0;
  if (v.height < 0) v.height = 0;
  return v;
}

// Shared memory as large as the screen, made, touched and known to the X
// server once, before any program under test starts: a window found is
// read back at once, at the cost of the copy alone, whatever its size.
class ScreenMemory {
 public:
  explicit ScreenMemory(Display* d) : display_(d) {
    const size_t bytes = static_cast<size_t>(DisplayWidth(d, DefaultScreen(d))) * DisplayHeight(d, DefaultScreen(d)) * 4;
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    std::memset(shm_.shmaddr, 0, bytes);
    XShmAttach(d, &shm_);
    // The server's own first touch of the memory, made now.
    const Window root = DefaultRootWindow(d);
    XImage* whole = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), DefaultDepth(d, DefaultScreen(d)), ZPixmap,
                                    shm_.shmaddr, &shm_, DisplayWidth(d, DefaultScreen(d)),
                                    DisplayHeight(d, DefaultScreen(d)));
    if (whole) {
      XShmGetImage(d, root, whole, 0, 0, AllPlanes);
      whole->data = nullptr;
      XDestroyImage(whole);
    }
    XSync(d, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both let go
  }
  ~ScreenMemory() {
    XShmDetach(display_, &shm_);
    XSync(display_, False);
    shmdt(shm_.shmaddr);
  }
  ScreenMemory(const ScreenMemory&) = delete;
  ScreenMemory& operator=(const ScreenMemory&) = delete;
  XShmSegmentInfo& segment() { return shm_; }

 private:
  Display* display_;
  XShmSegmentInfo shm_{};
};

ScreenMemory* screen_memory = nullptr;  // made in main, with the display

// What of the window shows on the screen, through the screen's shared
// memory, fast enough to read every millisecond or so.
class Grabber {
 public:
  Grabber(Display* d, Window w) : display_(d), window_(w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    visible_ = OnScreen(d, w, a);
    width_ = std::max(1, visible_.width);
    height_ = std::max(1, visible_.height);
    XShmSegmentInfo& shm = screen_memory->segment();
    image_ = XShmCreateImage(d, a.visual, a.depth, ZPixmap, shm.shmaddr, &shm, width_, height_);
  }
  ~Grabber() {
    image_->data = nullptr;  // the screen's memory stays
    XDestroyImage(image_);
  }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;
  bool Grab() {
    return visible_.width > 0 && visible_.height > 0 &&
           XShmGetImage(display_, window_, image_, visible_.x, visible_.y, AllPlanes);
  }
  uint64_t Hash() const {
    uint64_t h = 1469598103934665603ull;
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * image_->height;
    const auto* p = reinterpret_cast<const uint64_t*>(image_->data);
    for (size_t i = 0; i < bytes / 8; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  unsigned long Pixel(int x, int y) const { return XGetPixel(image_, x, y); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  Display* display_;
  Window window_;
  Visible visible_;
  int width_ = 0, height_ = 0;
  XImage* image_ = nullptr;
};

// One pixel of the window, read on its own.
unsigned long ReadPixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

bool IsSightRed(unsigned long p) {
  const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return r > 0x60 && g < 0x30 && b < 0x30;
}

void PressKey(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, 0);
  XFlush(d);
}

void ReleaseKey(Display* d, KeySym key) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
  XFlush(d);
}

// ---- One run ----

struct RunFigures {
  bool ok = false;
  double first_shown_ms = 0;    // the first picture the window showed, whatever it was
  double first_picture_ms = 0;  // the first showing of the picture it then keeps
  long peak_rss_kib = 0;
  int threads = 0;
  double wakeups_per_second = 0;
  double cpu_percent = 0;
  double server_cpu_percent = -1;
  std::vector<double> key_ms;
  std::vector<double> sound_ms;
  int exit_status = -1;
};

struct Settings {
  std::vector<std::string> command;
  std::string directory;
  std::string title;
  bool game = true;
  int runs = 5;
  int keys = 20;
  bool sound = false;  // also the space bar to the first sample, through the sound server's monitor
  bool start_only = false;  // only the first picture: no idle, no keys
  bool show_pictures = false;  // tell each picture the window showed, and when
  double look_seconds = 0.0005;  // between two looks at the window during the start
};

// The windows made on the display, told as they come. A program's window is
// made as a child of the root, so only those are asked about: once each when
// made, and again when a name or a pid is set on one; a window manager's
// frame and the many windows it makes inside it cost nothing. Whatever the
// program, and whether it is found by its pid or by its name, the watch
// makes the same few requests, so that it holds up the X server, which
// serves one request at a time, no more for one program's start than for
// another's.
class WindowWatch {
 public:
  explicit WindowWatch(Display* d)
      : display_(d), pid_atom_(XInternAtom(d, "_NET_WM_PID", False)), net_name_(XInternAtom(d, "_NET_WM_NAME", False)) {
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
  }
  ~WindowWatch() {
    XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
    for (const Made& m : made_) XSelectInput(display_, m.window, NoEventMask);
    XSync(display_, False);
    Drain();
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  // Waits up to `seconds` for news of the windows; whether any came.
  bool WaitForNews(double seconds) {
    const double deadline = Now() + seconds;
    for (;;) {
      const bool news = Drain();
      const double left = deadline - Now();
      if (news || left <= 0) return news;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, std::max(1, static_cast<int>(left * 1000)));
    }
  }
  // Takes the events come so far; whether one may have shown the program's
  // window. Each window made is watched for windows made and mapped in it,
  // since a window manager maps the program's window inside its frame.
  bool Drain() {
    bool news = false;
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == CreateNotify) {
        const bool top = e.xcreatewindow.parent == DefaultRootWindow(display_);
        XSelectInput(display_, e.xcreatewindow.window, SubstructureNotifyMask | (top ? PropertyChangeMask : 0));
        if (top) made_.push_back({e.xcreatewindow.window});
        news = news || top;
      } else if (e.type == PropertyNotify) {
        const Atom a = e.xproperty.atom;
        if (a == pid_atom_ || a == net_name_ || a == XA_WM_NAME)
          for (Made& m : made_)
            if (m.window == e.xproperty.window) {
              m.known = false;
              news = true;
            }
      } else if (e.type == DestroyNotify) {
        std::erase_if(made_, [&](const Made& m) { return m.window == e.xdestroywindow.window; });
      } else if (e.type == MapNotify) {
        news = true;
      }
    }
    return news;
  }
  // The program's window among those made since the watch began, once it
  // is viewable; 0 while there is none.
  Window Find(pid_t pid, const std::string& title) {
    for (Made& m : made_) {
      if (!m.known) {
        m.ours = IsTheProgramsWindow(display_, m.window, pid, title);
        m.known = true;
      }
      if (m.ours && Viewable(display_, m.window)) return m.window;
    }
    return 0;
  }

 private:
  struct Made {
    Window window;
    bool known = false;  // whether `ours` has been asked since its pid or name last changed
    bool ours = false;
  };
  Display* display_;
  Atom pid_atom_, net_name_;
  std::vector<Made> made_;  // the windows made as children of the root, in turn
};

// Watches the window from the start; the first picture is the first one
// equal to any the window showed in the last second of the watch (a blinking
// cursor shows two). `shown` is when the window showed its first picture of
// all (a program's splash, or a blank window before the picture).
std::optional<double> FirstCompletePicture(Display* d, WindowWatch& watch, pid_t pid, const Settings& s, double t0,
                                           Window& window, double& shown) {
  // The whole tree, for a window the watch missed: late, and then and again
  // now and then, so as to ask the server nothing while the program starts.
  constexpr double kSearchFrom = 0.5, kSearchEvery = 0.1;
  std::vector<std::pair<double, uint64_t>> seen;
  std::optional<Grabber> grabber;
  double searched = t0 + kSearchFrom - kSearchEvery;
  while (Now() - t0 < kStartSeconds) {
    if (!grabber) {  // no window yet, or the one found went away
      window = watch.Find(pid, s.title);
      if (!window && watch.WaitForNews(kSearchEvery)) window = watch.Find(pid, s.title);
      if (!window && Now() - searched > kSearchEvery) {
        window = FindWindow(d, DefaultRootWindow(d), pid, s.title);
        searched = Now();
        if (window) std::fprintf(stderr, "bench_window: the window was found only over the whole tree\n");
      }
      if (!window) continue;
      grabber.emplace(d, window);
    }
    watch.Drain();
    if (grabber->Grab()) {
      const uint64_t h = grabber->Hash();
      if (seen.empty() || seen.back().second != h) seen.emplace_back(Now(), h);
    } else {
      grabber.reset();
    }
    SleepFor(s.look_seconds);
  }
  if (s.show_pictures)
    for (const auto& [t, h] : seen) std::printf("  picture %016llx at %.1f ms\n", static_cast<unsigned long long>(h), (t - t0) * 1000);
  if (seen.empty() || !grabber) return std::nullopt;
  shown = (seen.front().first - t0) * 1000;
  // Each picture shows from its time to the next one's.
  std::vector<uint64_t> last;
  const double since = Now() - 1.0;
  for (size_t i = 0; i < seen.size(); ++i)
    if (i + 1 == seen.size() || seen[i + 1].first > since) last.push_back(seen[i].second);
  for (const auto& [t, h] : seen)
    if (std::find(last.begin(), last.end(), h) != last.end()) return (t - t0) * 1000;
  return std::nullopt;
}

void MeasureIdle(pid_t pid, RunFigures& f) {
  const std::optional<pid_t> server = FindProcess("pulseaudio");
  const ProcessFigures a = ReadProcess(pid);
  const ProcessFigures sa = server ? ReadProcess(*server) : ProcessFigures{};
  const double start = Now();
  SleepFor(kIdleSeconds);
  const ProcessFigures b = ReadProcess(pid);
  const ProcessFigures sb = server ? ReadProcess(*server) : ProcessFigures{};
  const double seconds = Now() - start;
  f.wakeups_per_second = static_cast<double>(b.switches - a.switches) / seconds;
  f.cpu_percent = (b.cpu_seconds - a.cpu_seconds) / seconds * 100;
  if (server) f.server_cpu_percent = (sb.cpu_seconds - sa.cpu_seconds) / seconds * 100;
  f.threads = b.threads;
  f.peak_rss_kib = b.peak_rss_kib;
}

// The window's pixel at the centre of a picture pixel.
std::pair<int, int> WindowPoint(Display* d, Window w, int x, int y) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  const PixelRect area = PictureArea({a.width, a.height});
  return {area.x + static_cast<int>((x + 0.5) * area.width / 640), area.y + static_cast<int>((y + 0.5) * area.height / 350)};
}

bool WaitFor(const std::function<bool()>& ready, double seconds) {
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    if (ready()) return true;
    SleepFor(0.0002);
  }
  return false;
}

// Presses `key` s.keys times, a random short pause apart, and keeps in
// f.key_ms the time from each press to the moment its sign shows. For press
// i (from 1) `prepare` returns that sign, reading what it needs beforehand.
void TimeKeyPresses(Display* d, KeySym key, const Settings& s, RunFigures& f, std::mt19937& random,
                    const std::function<std::function<bool()>(int)>& prepare) {
  std::uniform_real_distribution<double> pause(0.04, 0.12);
  for (int i = 1; i <= s.keys; ++i) {
    const std::function<bool()> shows = prepare(i);
    PressKey(d, key);
    const double pressed = Now();
    const bool shown = WaitFor(shows, 1);
    const double latency = Now() - pressed;
    ReleaseKey(d, key);
    if (shown) f.key_ms.push_back(latency * 1000);
    SleepFor(pause(random));
  }
}

// "6" moves the sight 3 pixels right; its right arm then reaches 5 beyond.
void MeasureSightKeys(Display* d, Window w, const Settings& s, RunFigures& f, std::mt19937& random) {
  PressKey(d, XK_s);
  ReleaseKey(d, XK_s);
  const auto [lx, ly] = WindowPoint(d, w, 46, 100);  // the left arm of the sight at its start
  if (!WaitFor([&, lx = lx, ly = ly] { return IsSightRed(ReadPixel(d, w, lx, ly)); }, 5)) return;
  SleepFor(0.2);
  TimeKeyPresses(d, XK_6, s, f, random, [&](int i) -> std::function<bool()> {
    const auto [x, y] = WindowPoint(d, w, 50 + 3 * i + 5, 100);
    return [&, x = x, y = y] { return IsSightRed(ReadPixel(d, w, x, y)); };
  });
}

void MeasureAnyChangeKeys(Display* d, Window w, const Settings& s, RunFigures& f, std::mt19937& random) {
  Grabber grabber(d, w);
  TimeKeyPresses(d, XK_a, s, f, random, [&](int) -> std::function<bool()> {
    grabber.Grab();
    return [&grabber, before = grabber.Hash()] { return grabber.Grab() && grabber.Hash() != before; };
  });
}

// What the sound server plays, read back through its monitor by parec: the
// time at which the first loud sample after `Arm` left the server, as near
// as the chunks' arrival tells.
class SoundWatch {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execlp("parec", "parec", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=1",
             "-d", "@DEFAULT_MONITOR@", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { Read(); });
    SleepFor(0.5);  // a server with nothing to play may send nothing meanwhile
    return true;
  }
  ~SoundWatch() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  void Arm() {
    heard_at_.store(0);
    armed_.store(true);
  }
  // When the last loud sample came, armed or not.
  double last_loud() const { return last_loud_.load(); }
  double heard_at() const { return heard_at_.load(); }

 private:
  void Read() {
    int16_t samples[256];
    for (ssize_t n; (n = read(fd_, samples, sizeof samples)) > 0;) {
      const double arrived = Now();
      const int count = static_cast<int>(n / 2);
      for (int i = 0; i < count; ++i) {
        if (std::abs(samples[i]) <= 1000) continue;
        const double at = arrived - static_cast<double>(count - i) / 48000;
        last_loud_.store(at);
        if (armed_.exchange(false)) heard_at_.store(at);
      }
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> armed_{false};
  std::atomic<double> heard_at_{0};
  std::atomic<double> last_loud_{0};
};

// The space bar fires with a click: from the press to its first sample, a
// short pause after the last, while the audio device is open. (After a long
// silence the server wakes its sink again and hands the monitor a burst, so
// that the chunks' arrival no longer tells when a sample left; the wait for
// the device itself is bench_speaker_reopen's.)
void MeasureSpaceToSound(Display* d, const Settings& s, RunFigures& f) {
  PressKey(d, XK_space);  // the first click opens the device, and wakes the server's sink
  ReleaseKey(d, XK_space);
  SleepFor(0.1);
  SoundWatch watch;  // on the sink awake: its monitor's latency is set for good
  if (!watch.Start()) return;
  for (int i = 0; i < s.keys; ++i) {
    SleepFor(0.3);
    // Only into quiet: a shot that hit sounds its burst for seconds.
    if (!WaitFor([&] { return Now() - watch.last_loud() > 0.2; }, 10)) break;
    watch.Arm();
    PressKey(d, XK_space);
    const double pressed = Now();
    ReleaseKey(d, XK_space);
    if (WaitFor([&] { return watch.heard_at() != 0; }, 1)) f.sound_ms.push_back((watch.heard_at() - pressed) * 1000);
  }
}

RunFigures MeasureOnce(Display* d, const Settings& s, std::mt19937& random) {
  RunFigures f;
  Child child;
  XSync(d, False);
  SleepFor(kSettleSeconds);
  WindowWatch watch(d);
  const double t0 = Now();
  if (!Start(child, s.command, s.directory)) return f;
  Window window = 0;
  const std::optional<double> first = FirstCompletePicture(d, watch, child.pid, s, t0, window, f.first_shown_ms);
  if (first && s.start_only) {
    f.first_picture_ms = *first;
    f.peak_rss_kib = ReadProcess(child.pid).peak_rss_kib;
    f.ok = true;
  } else if (first) {
    f.first_picture_ms = *first;
    MeasureIdle(child.pid, f);
    if (s.game) {
      MeasureSightKeys(d, window, s, f, random);
      if (s.sound) MeasureSpaceToSound(d, s, f);
    } else
      MeasureAnyChangeKeys(d, window, s, f, random);
    f.ok = true;
  }
  if (s.game && first) {
    PressKey(d, XK_Escape);
    ReleaseKey(d, XK_Escape);
  } else {
    kill(child.pid, SIGTERM);
  }
  f.exit_status = Finish(child, 30);  // Escape waits for a burst or a collapse to end
  return f;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// The figures of one program over its runs.
struct Tally {
  std::vector<double> shown, firsts, rss, wakeups, cpu, server, keys, sounds;

  void Add(const RunFigures& f) {
    shown.push_back(f.first_shown_ms);
    firsts.push_back(f.first_picture_ms);
    rss.push_back(static_cast<double>(f.peak_rss_kib) / 1024);
    wakeups.push_back(f.wakeups_per_second);
    cpu.push_back(f.cpu_percent);
    server.push_back(f.server_cpu_percent);
    keys.insert(keys.end(), f.key_ms.begin(), f.key_ms.end());
    sounds.insert(sounds.end(), f.sound_ms.begin(), f.sound_ms.end());
  }

  void Print(const std::string& who, const Settings& s) const {
    if (firsts.empty()) {
      std::printf("%s: no window appeared in any run\n", who.c_str());
      return;
    }
    std::printf("%s: over %zu runs, first picture shown median %.1f ms (%.1f to %.1f), the picture kept first shown "
                "median %.1f ms (%.1f to %.1f)",
                who.c_str(), firsts.size(), Quantile(shown, 0.5), Quantile(shown, 0), Quantile(shown, 1),
                Quantile(firsts, 0.5), Quantile(firsts, 0), Quantile(firsts, 1));
    if (s.start_only) {
      std::printf(", peak RSS %.1f MiB\n", Quantile(rss, 0.5));
      return;
    }
    std::printf(", peak RSS %.1f MiB, %.1f wake-ups/s, CPU %.2f %%, server CPU %.2f %%\n", Quantile(rss, 0.5),
                Quantile(wakeups, 0.5), Quantile(cpu, 0.5), Quantile(server, 0.5));
    std::printf("%s: key to pixel over %zu presses: median %.2f ms, p95 %.2f ms\n", who.c_str(), keys.size(),
                Quantile(keys, 0.5), Quantile(keys, 0.95));
    if (s.sound)
      std::printf("%s: space to the first sample leaving the sound server: median %.2f ms, p95 %.2f ms (%zu shots)\n",
                  who.c_str(), Quantile(sounds, 0.5), Quantile(sounds, 0.95), sounds.size());
  }
};

void PrintRun(const std::string& who, int run, const RunFigures& f) {
  if (!f.ok) {
    std::printf("%-8s %-4d no window appeared (exit %d)\n", who.c_str(), run, f.exit_status);
    return;
  }
  std::printf("%-8s %-4d %10.1f %10.1f %9.1f %7d %10.1f %7.2f %9.2f %10.2f %10.2f %5d\n", who.c_str(), run,
              f.first_shown_ms, f.first_picture_ms, static_cast<double>(f.peak_rss_kib) / 1024, f.threads, f.wakeups_per_second,
              f.cpu_percent, f.server_cpu_percent, Quantile(f.key_ms, 0.5), Quantile(f.key_ms, 0.95), f.exit_status);
  std::fflush(stdout);
}

constexpr char kUsage[] =
    "usage: bench_window [--runs N] [--keys N] [--sound] [--start-only] [--show-pictures] [--binary PATH]\n"
    "                    [--data DIR] [--title T] [--other-in DIR]\n"
    "                    [--other COMMAND ARGS... | --versus TITLE COMMAND ARGS...]\n";

}  // namespace

// --other measures another program instead of the game; --versus measures
// the game and another program (whose window's name holds TITLE) in turn,
// run after run, so that both meet the same machine.
// The games the game keeps while it is measured go into a folder of the
// benchmark's own, removed at the end, never among the player's kept games.
class OwnDataHome {
 public:
  OwnDataHome() {
    char name[] = "/tmp/vq-bench-window-XXXXXX";
    if (mkdtemp(name)) folder_ = name;
    if (!folder_.empty()) setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~OwnDataHome() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  OwnDataHome(const OwnDataHome&) = delete;
  OwnDataHome& operator=(const OwnDataHome&) = delete;

 private:
  std::string folder_;
};

int main(int argc, char** argv) {
  Settings s;
  std::optional<Settings> versus;
  std::string binary = VQ_BINARY;
  std::string data_directory = VQ_SOURCE_DIR "/data";
  std::string other_directory;  // where the benchmark was started
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--runs" && has_value) {
      s.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keys" && has_value) {
      s.keys = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--binary" && has_value) {
      binary = argv[++i];
    } else if (a == "--data" && has_value) {
      data_directory = argv[++i];
    } else if (a == "--other-in" && has_value) {
      other_directory = argv[++i];
    } else if (a == "--sound") {
      s.sound = true;
    } else if (a == "--start-only") {
      s.start_only = true;
    } else if (a == "--look-every" && has_value) {
      s.look_seconds = std::max(0.0001, std::atof(argv[++i]) / 1000);
    } else if (a == "--show-pictures") {
      s.show_pictures = true;
    } else if (a == "--title" && has_value) {
      s.title = argv[++i];
    } else if (a == "--other" && has_value) {
      s.game = false;
      s.directory = other_directory;
      s.command.assign(argv + i + 1, argv + argc);
      break;
    } else if (a == "--versus" && i + 2 < argc) {
      versus = s;
      versus->game = false;
      versus->title = argv[i + 1];
      versus->directory = other_directory;
      versus->command.assign(argv + i + 2, argv + argc);
      break;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return a == "--help" ? 0 : 2;
    }
  }
  if (s.game) {  // the game starts in its data; another program where this one was started
    s.command = {binary};
    s.directory = data_directory;
  }
  if (versus) {
    versus->runs = s.runs;
    versus->keys = s.keys;
    versus->start_only = s.start_only;
    versus->show_pictures = s.show_pictures;
    versus->look_seconds = s.look_seconds;
    versus->sound = false;
  }
  const std::string name = s.game ? "game" : "other";
  const OwnDataHome data_home;

  Display* d = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  if (!d) {
    std::printf("bench_window: no display (DISPLAY unset or unreachable): nothing measured\n");
    return 0;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor) || !XShmQueryExtension(d)) {
    std::printf("bench_window: the display has no XTest or MIT-SHM: nothing measured\n");
    return 0;
  }
  XSetErrorHandler(IgnoreXError);
  std::optional<ScreenMemory> memory(std::in_place, d);
  screen_memory = &*memory;
  signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(12345);

  std::printf("%-8s %-4s %10s %10s %9s %7s %10s %7s %9s %10s %10s %5s\n", "program", "run", "shown(ms)", "kept(ms)",
              "RSS(MiB)",
              "threads", "wakeups/s", "CPU(%)", "server(%)", "key p50", "key p95", "exit");
  Tally mine, theirs;
  // Side by side, the two take turns at starting first: a start right
  // after the other program's is the slower by some milliseconds.
  const auto measure = [&](const Settings& which, const std::string& label, Tally& tally, int run) {
    const RunFigures f = MeasureOnce(d, which, random);
    PrintRun(label, run, f);
    if (f.ok) tally.Add(f);
  };
  for (int run = 1; run <= s.runs; ++run) {
    const bool other_first = versus && run % 2 == 0;
    if (other_first) measure(*versus, "other", theirs, run);
    measure(s, name, mine, run);
    if (versus && !other_first) measure(*versus, "other", theirs, run);
  }
  mine.Print(name, s);
  if (versus) {
    theirs.Print("other (" + versus->command.front() + ")", *versus);
    // The game's figure is its complete title; another program's first
    // picture may be no more than its empty window. Each is also set
    // against the other's like, for the same program in both slots.
    if (!mine.firsts.empty() && !theirs.firsts.empty())
      std::printf("medians: the game's picture kept minus the other's first picture shown %+.1f ms; "
                  "like with like, first picture shown %+.1f ms, picture kept %+.1f ms\n",
                  Quantile(mine.firsts, 0.5) - Quantile(theirs.shown, 0.5),
                  Quantile(mine.shown, 0.5) - Quantile(theirs.shown, 0.5),
                  Quantile(mine.firsts, 0.5) - Quantile(theirs.firsts, 0.5));
  }
  memory.reset();
  XCloseDisplay(d);
  return 0;
}
