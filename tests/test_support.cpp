/*
 * Gives the tests their scaffolding: temporary directories, a scoped environment, waiting with a
 * bound, a reader for indexed PNGs, and two ways to run the game's binary. One way goes through
 * the shell and collects the output from files; the other forks and leaves the waiting to the
 * caller. Both put the game's home in the test's own directory and use dummy drivers unless told
 * otherwise. Directories are recorded as they are made and removed by a static object's
 * destructor, so a forked child has to leave by _exit or exec.
 */
#include "test_support.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>
#include <sstream>

#include "platform/tones.h"

namespace vq::testing {

double Rig::NowInToneTicks() {
  const auto ns = machine.clock().Now().count();
  // One tone tick lasts kToneTickNumerator / kTimerHz seconds; this divides the clock's time by
  // that, keeping the fraction.
  return static_cast<double>(ns) * kTimerHz / (kToneTickNumerator * 1e9);
}

Ending RunCatching(const std::function<void()>& code) {
  // Only the platform's two signals become an Ending; another exception passes through to the test
  // framework.
  try {
    code();
  } catch (const EndProgramSignal&) {
    return Ending{Ending::Ended};
  } catch (const FatalErrorSignal& failure) {
    return Ending{Ending::Failed, failure.code, failure.site};
  }
  return Ending{};
}

namespace {

// The directories the tests made, removed when the test program ends.
struct TempDirs {
  std::vector<std::string> made;
  ~TempDirs() {
    // The overload with an error code does not throw for a directory that cannot be removed, so
    // the loop goes on to the rest.
    std::error_code ignored;
    for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
  }
};
TempDirs temp_dirs;

}  // namespace

bool Within(std::chrono::milliseconds bound, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asked again after the loop, so a condition that comes true during the last sleep still counts.
  // `done` therefore runs at least twice and has to give the same answer when repeated.
  return done();
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the X's in this buffer, so it must be writable. An empty TMPDIR counts as
  // unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vq_test_XXXXXX";
  char* made = mkdtemp(pattern.data());
  // Nothing is recorded on failure, so the clean-up never gets an empty path.
  if (!made) return std::string();
  temp_dirs.made.push_back(made);
  return made;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunBinary(const std::string& arguments, const std::string& input,
                        const std::string& directory, int timeout_seconds, const std::string& binary,
                        const std::string& environment) {
  // These paths, the directory and the binary stand in single quotes in the command and must not
  // contain one. `arguments` and `environment` stand bare, so the shell splits them into words.
  const std::string in_path = directory + "/.stdin";
  const std::string out_path = directory + "/.stdout";
  const std::string err_path = directory + "/.stderr";
  {
    // The inner scope closes the file, and so writes it out, before the shell opens it for
    // reading.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // The directory is the game's home too: no test reads or writes the real one.
  const std::string command = "cd '" + directory + "' && HOME='" + directory +
                              "' XDG_CONFIG_HOME= XDG_DATA_HOME= SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + environment +
                              " timeout -k 5 " + std::to_string(timeout_seconds) + " '" + binary + "' " + arguments +
                              " <'" +
                              in_path + "' >'" + out_path + "' 2>'" + err_path + "'";
  const int raw = std::system(command.c_str());
  ProcessResult result;
  // This is the shell's status: a run that `timeout` stops with its first signal comes back as
  // 124.
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = ReadWholeFile(out_path);
  result.error = ReadWholeFile(err_path);
  return result;
}

IndexedPng ReadIndexedPng(const std::string& path) {
  IndexedPng result;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  // libpng reports an error by jumping back here. What was read so far is dropped and a fresh
  // result returned, as locals changed since the setjmp cannot be relied on after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return IndexedPng{};
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bit_depth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
      for (int i = 0; i < count; ++i) result.palette.push_back(host::Rgb{colours[i].red, colours[i].green, colours[i].blue});
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
      result.has_pixel_shape = true;
      result.per_unit_x = x;
      result.per_unit_y = y;
      result.unit = unit;
    }
    // Spreads pixels of 1, 2 or 4 bits to a byte each, so that a row takes `width` bytes: 640
    // pixels of 4 bits are 320 bytes unpacked to 640. It must come before the image is read;
    // bit_depth above keeps the stored depth.
    png_set_packing(png);
    result.pixels.resize(static_cast<size_t>(result.width) * result.height);
    // The row pointers lead into `pixels`, which must not be resized from here on.
    for (int r = 0; r < result.height; ++r) rows.push_back(&result.pixels[static_cast<size_t>(r) * result.width]);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    result.read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return result;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied because setenv may invalidate the pointer from getenv. An unset
  // variable leaves old_ without a value, which the destructor tells apart from an empty one. The
  // name is kept as a pointer and must outlive the object.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

pid_t StartBinary(const std::vector<std::string>& arguments, const std::string& directory, int input_fd,
                  int output_fd, int error_fd, const std::vector<std::string>& settings) {
  // Everything the child needs is made before it is forked.
  std::vector<char*> argv{const_cast<char*>(VQ_BINARY)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The directory is the game's home too: no test reads or writes the real one.
  std::vector<std::string> environment{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + directory,
                                       "XDG_CONFIG_HOME=", "XDG_DATA_HOME="};
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
  for (const std::string& setting : settings) {
    // A setting drops the default of the same name, and the loop below then leaves out the
    // inherited one, so each name a setting gives reaches the child once.
    std::erase_if(environment, [&](const std::string& e) { return name_of(e) == name_of(setting); });
    environment.push_back(setting);
  }
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& own) { return name_of(own) == name_of(entry); });
    if (!replaced) environment.emplace_back(entry);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must not change after this.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Another thread may hold the allocator's lock at the fork, so the child must not allocate
  // before execve. A failed fork returns -1 to the caller through the same line as the parent's
  // pid.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fds[3] = {input_fd, output_fd, error_fd};
  // A negative descriptor leaves that stream as inherited. The copies run in order, so a later
  // stream must not name a number that an earlier one has just replaced.
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0 && fds[i] != i) dup2(fds[i], i);
  // The signals the test's runner may have blocked or ignored are the child's own again.
  sigset_t none;
  sigemptyset(&none);
  // The blocked mask and ignored signals survive execve, unlike handlers, so both are reset here.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGUSR1, SIGTSTP}) signal(sig, SIG_DFL);
  // A group of its own, whose stop signals stop it, and no core files from
  // the signals the tests send.
  setpgid(0, 0);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (chdir(directory.c_str()) != 0) _exit(127);
  execve(VQ_BINARY, argv.data(), envp.data());
  _exit(127);
}

std::optional<int> WaitForExit(pid_t pid, int bound_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bound_seconds);
  int raw = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &raw, WNOHANG);
    if (ended == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // No such child to wait for, for instance one already waited for: it gives -1 like a death by
    // a signal.
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait ends, and it leaves no zombie behind.
  waitpid(pid, &raw, 0);
  return std::nullopt;
}

}  // namespace vq::testing
