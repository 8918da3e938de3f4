// A recorded game rendered by the built program: the lossless video's
// frames against the frame buffer of a replay stopped at the same moments,
// its length against the game's, the WAV's burst against the game's tone
// rules, and the recordings, names and disks it refuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/options.h"
#include "host/pc/pc_timer.h"
#include "host/pc/tone_renderer.h"
#include "record/render.h"
#include "record/replay.h"
#include "test_support.h"

namespace vq::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

// A hit on the left plane and its burst, in three seconds of game time
// (Escape ends the game before the burst's last tones have sounded); and a
// whole game of six hits and two tower strikes.
const std::string kShortDemo = VQ_SOURCE_DIR "/demos/escape-in-burst";
const std::string kWholeDemo = VQ_SOURCE_DIR "/demos/whole-game";
constexpr int64_t kSecond = 1'000'000'000;

// A machine in memory whose clock copies the frame buffer at each of the
// moments asked for as it passes them, and whose speaker keeps the tones.
class SnapshotMachine : public host::Machine {
 public:
  SnapshotMachine(std::vector<int64_t> frames, const std::string& picture)
      : clock_(*this, std::move(frames)), keyboard_(clock_) {
    files_.Add("quoda", picture);
  }
  host::Clock& clock() override { return clock_; }
  host::HeadlessDisplay& display() override { return display_; }
  host::Keyboard& keyboard() override { return keyboard_; }
  host::RecordingSpeaker& speaker() override { return speaker_; }
  host::FileSystem& files() override { return files_; }
  host::Console& console() override { return console_; }
  bool EndRequested() const override { return false; }

  // The frame buffer at frame k's moment, k / 60 s, by k.
  std::map<int64_t, std::array<uint8_t, host::kPixelCount>> snapshots;

 private:
  class SnapshotClock : public host::Clock {
   public:
    SnapshotClock(SnapshotMachine& machine, std::vector<int64_t> frames) : machine_(machine), frames_(frames) {}
    host::Time Now() override { return now_; }
    void SleepUntil(host::Time t) override {
      if (t <= now_) return;
      // Frame k's moment is passed when now <= k / 60 s < t.
      for (const int64_t k : frames_)
        if (now_.count() * 60 <= k * kSecond && k * kSecond < t.count() * 60)
          machine_.snapshots[k] = machine_.display_.pixels();
      now_ = t;
    }

   private:
    SnapshotMachine& machine_;
    std::vector<int64_t> frames_;
    host::Time now_{};
  };

  SnapshotClock clock_;
  host::HeadlessDisplay display_;
  host::ScriptedKeyboard keyboard_;
  host::RecordingSpeaker speaker_;
  host::MemoryFileSystem files_;
  host::CapturedConsole console_;
};

struct Replayed {
  host::Time end{};
  std::map<int64_t, std::array<uint8_t, host::kPixelCount>> snapshots;
  std::array<uint8_t, host::kPixelCount> last{};
  std::vector<host::ToneSegment> tones;
};

// The demo replayed on the virtual clock at the pace the window replays it.
Replayed ReplayDemo(const std::string& demo, std::vector<int64_t> frames = {}) {
  auto read = record::ReadRecording(demo + "/game.rec");
  const record::Recording& recording = std::get<record::Recording>(read);
  SnapshotMachine machine(std::move(frames), ReadWholeFile(demo + "/quoda"));
  PlatformOptions options;
  options.passes_per_second = record::LivePace(recording, PlatformOptions{}, false);
  const record::ReplayOutcome outcome = record::ReplayGame(recording, machine, options, nullptr, false);
  EXPECT_EQ(record::Judge(recording, outcome, "game.rec").status, record::kMatchStatus);
  return {machine.clock().Now(), machine.snapshots, machine.display().pixels(), machine.speaker().tones};
}

int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A folder holding the demo's recording and picture, where the program runs.
std::string DemoFolder(const std::string& demo = kShortDemo) {
  const std::string dir = MakeTempDir();
  fs::copy_file(demo + "/game.rec", dir + "/game.rec");
  fs::copy_file(demo + "/quoda", dir + "/quoda");
  return dir;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The short demo rendered once losslessly (under a name that begins with a
// dash, as an option does), and the whole game as sound, for the tests that
// read the files.
class RenderedDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(DemoFolder());
    whole_dir_ = new std::string(DemoFolder(kWholeDemo));
    for (const auto& [dir, name] : {std::pair{dir_, "-game.mkv"}, std::pair{whole_dir_, "game.wav"}}) {
      const ProcessResult rendered = RunBinary("--render game.rec --output " + std::string(name), "", *dir, 120);
      ASSERT_EQ(rendered.status, 0) << rendered.error;
      EXPECT_EQ(rendered.error, "");
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete whole_dir_;
  }
  static std::string* dir_;
  static std::string* whole_dir_;
};
std::string* RenderedDemo::dir_ = nullptr;
std::string* RenderedDemo::whole_dir_ = nullptr;

int64_t LastFrame(host::Time end) { return end.count() * 60 / kSecond; }

TEST_F(RenderedDemo, EveryFrameOfTheLosslessVideoIsTheFrameBufferAtItsMomentEnlargedTwoAcrossThreeDown) {
  // Moments on the title, in play, in the burst (one after another, where
  // the burst changes the picture each frame), and the last.
  const Replayed whole = ReplayDemo(kShortDemo);
  const int64_t last = LastFrame(whole.end);
  const std::vector<int64_t> frames = {0, 1, 30, 64, 65, 66, 100, 140, last - 1, last};
  const Replayed replayed = ReplayDemo(kShortDemo, frames);
  ASSERT_NE(replayed.snapshots.at(64), replayed.snapshots.at(65)) << "moments a frame apart that differ";

  std::string select;
  for (const int64_t k : frames) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k) + ")";
  const std::string raw = *dir_ + "/frames.rgb";
  ASSERT_EQ(Shell("ffmpeg -v error -nostdin -i " + *dir_ + "/-game.mkv -vf \"select='" + select +
                "'\" -vsync 0 -f rawvideo -pix_fmt rgb24 -y " + raw),
            0);
  const std::string decoded = ReadWholeFile(raw);
  const size_t frame_bytes = 1280 * 1050 * 3;
  ASSERT_EQ(decoded.size(), frames.size() * frame_bytes);
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& expected = frames[i] == last ? replayed.last : replayed.snapshots.at(frames[i]);
    long wrong = 0;
    for (int y = 0; y < 1050 && wrong == 0; ++y)
      for (int x = 0; x < 1280; ++x) {
        const host::Rgb colour = host::DefaultPalette[expected[(y / 3) * host::kScreenWidth + x / 2]];
        const char* p = decoded.data() + i * frame_bytes + (static_cast<size_t>(y) * 1280 + x) * 3;
        wrong += static_cast<uint8_t>(p[0]) != colour.r || static_cast<uint8_t>(p[1]) != colour.g ||
                 static_cast<uint8_t>(p[2]) != colour.b;
      }
    EXPECT_EQ(wrong, 0) << "frame " << frames[i];
  }
}

TEST_F(RenderedDemo, TheVideoLastsTheGameWithinAFrameShownAt4By3WithItsSound) {
  const Replayed replayed = ReplayDemo(kShortDemo);
  const std::string probed = *dir_ + "/probed.txt";
  ASSERT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames,display_aspect_ratio,"
                "sample_rate -show_entries format=duration -of default=noprint_wrappers=1 " +
                *dir_ + "/-game.mkv >" + probed),
            0);
  const std::string said = ReadWholeFile(probed);
  const auto value = [&](const std::string& key) {
    const size_t at = said.find(key + "=");
    return at == std::string::npos ? std::string() : said.substr(at + key.size() + 1, said.find('\n', at) - at - key.size() - 1);
  };
  EXPECT_NE(said.find("codec_name=ffv1"), std::string::npos) << said;
  EXPECT_NE(said.find("codec_name=flac"), std::string::npos) << said;
  EXPECT_EQ(value("display_aspect_ratio"), "4:3");
  EXPECT_EQ(value("sample_rate"), "48000");
  EXPECT_EQ(value("nb_read_frames"), std::to_string(LastFrame(replayed.end) + 1));
  const double game = std::chrono::duration<double>(replayed.end).count();
  EXPECT_NEAR(std::stod(value("duration")), game, 1.0 / 60) << "the game's time " << game;
}

struct Wav {
  std::string header;
  std::vector<int16_t> samples;
};

Wav ReadWav(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  Wav wav;
  if (bytes.size() < 44) return wav;
  wav.header = bytes.substr(0, 44);
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    wav.samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return wav;
}

uint32_t LittleEndianAt(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

TEST_F(RenderedDemo, TheWavHoldsTheFirstBurstsTwentyPulsesAtTheirPitchesAndLengthsToTheSample) {
  const Replayed replayed = ReplayDemo(kWholeDemo);
  const Wav wav = ReadWav(*whole_dir_ + "/game.wav");
  ASSERT_EQ(wav.header.substr(0, 4), "RIFF");
  EXPECT_EQ(LittleEndianAt(wav.header, 22, 2), 1u) << "mono";
  EXPECT_EQ(LittleEndianAt(wav.header, 24, 4), 48000u);
  EXPECT_EQ(LittleEndianAt(wav.header, 34, 2), 16u);
  EXPECT_EQ(LittleEndianAt(wav.header, 40, 4), wav.samples.size() * 2);
  EXPECT_EQ(wav.samples.size(), static_cast<size_t>(LastFrame(replayed.end) + 1) * 800) << "as long as the video";

  // The burst by the game's rules: two tones of 0.9 clock ticks (30 tone
  // ticks) a pulse at 900 to 940 Hz, the two of a pulse at one pitch, one
  // after another on the tone clock's grid, right after the shot's click.
  std::vector<host::ToneSegment> tones;
  for (const host::ToneSegment& tone : replayed.tones)
    if (tone.ticks > 0) tones.push_back(tone);
  const auto follows = [&](size_t i) {  // tone i begins where tone i - 1 ends, to the nanosecond
    const int64_t gap = (tones[i].start - tones[i - 1].start - host::ToneTickTime(tones[i - 1].ticks)).count();
    return gap >= -1 && gap <= 1;
  };
  const auto first = std::find_if(tones.begin(), tones.end(), [](const auto& t) { return t.ticks == 30; });
  const size_t burst = first - tones.begin();
  ASSERT_LE(burst + 40, tones.size());
  for (size_t i = burst; i < burst + 40; ++i) {
    SCOPED_TRACE("tone " + std::to_string(i - burst));
    EXPECT_EQ(tones[i].ticks, 30u);
    const double pitch = double{host::kTimerHz} / tones[i].divisor;
    EXPECT_GE(pitch, 899.5);
    EXPECT_LE(pitch, 941.0);
    if ((i - burst) % 2 == 1) {
      EXPECT_EQ(tones[i].divisor, tones[i - 1].divisor);
    }
    EXPECT_TRUE(follows(i));
  }
  EXPECT_TRUE(burst + 40 == tones.size() || !follows(burst + 40)) << "twenty pulses, no more";
  // The chain of tones the burst belongs to, from the first after a silence.
  size_t chain = burst;
  while (chain > 0 && follows(chain)) --chain;
  int64_t ticks_before = 0;
  for (size_t i = chain; i < burst; ++i) ticks_before += tones[i].ticks;

  // In the file: silence up to the sample the chain's time falls on, then
  // each pulse's square wave over its ticks, measured by its crossings.
  const int64_t start = (tones[chain].start.count() * 48000 + kSecond / 2) / kSecond;
  ASSERT_GT(start, 2400);
  for (int64_t s = start - 2400; s < start; ++s) ASSERT_EQ(wav.samples[s], 0) << "sample " << s;
  EXPECT_NE(wav.samples[start], 0);
  for (int pulse = 0; pulse < 20; ++pulse) {
    const int64_t from = start + host::ToneTickIn(ticks_before + 60 * pulse, 48000) + 8;
    const int64_t to = start + host::ToneTickIn(ticks_before + 60 * (pulse + 1), 48000) - 8;
    std::vector<double> crossings;
    for (int64_t s = from; s < to; ++s) {
      const double a = wav.samples[s], b = wav.samples[s + 1];
      if ((a < 0) != (b < 0)) crossings.push_back(s + a / (a - b));
    }
    ASSERT_GT(crossings.size(), 100u) << "pulse " << pulse;
    const double half_period = (crossings.back() - crossings.front()) / (crossings.size() - 1);
    EXPECT_NEAR(48000 / (2 * half_period), double{host::kTimerHz} / tones[burst + 2 * pulse].divisor, 0.25)
        << "pulse " << pulse;
  }
  // To the sample: the window's square wave of that chain, begun on that
  // sample, and silence from a little after the burst's last tick on.
  host::ToneRenderer window(48000);
  for (size_t i = chain; i < burst + 40; ++i) window.Schedule(tones[i]);
  const int64_t end = start + host::ToneTickIn(ticks_before + 1200, 48000);
  const int64_t next = burst + 40 < tones.size()
                           ? (tones[burst + 40].start.count() * 48000 + kSecond / 2) / kSecond
                           : static_cast<int64_t>(wav.samples.size());
  ASSERT_GT(next, end + 1000) << "a silence after the burst";
  std::vector<int16_t> expected(next - start);
  window.Render(expected.data(), static_cast<int>(expected.size()));
  ASSERT_GE(wav.samples.size(), static_cast<size_t>(start) + expected.size());
  long differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += wav.samples[start + i] != expected[i];
  EXPECT_EQ(differing, 0);
  EXPECT_NE(wav.samples[end - 1], 0);
  for (int64_t s = end + 100; s < next; ++s) ASSERT_EQ(wav.samples[s], 0) << "sample " << s;
}

// ---- What is refused ----

struct Refusal {
  const char* what;
  std::string arguments;
  std::string environment;           // more of the program's environment
  void (*spoil)(const std::string&);  // does something to the demo's folder first
  int status;
  const char* said;  // in the one line on standard error
  bool as_verify;    // said and told exactly as --verify says it
};

void NoSpoil(const std::string&) {}

TEST(RenderRefusal, ARecordingVerifyRefusesANameOfAnotherKindOrNoFfmpegIsOneLineAndWritesNothing) {
  // A PATH that has what the test's shell needs, and no ffmpeg.
  const std::string bare = MakeTempDir();
  for (const char* tool : {"timeout"}) fs::create_symlink(std::string("/usr/bin/") + tool, bare + "/" + tool);
  const std::string no_ffmpeg = "PATH='" + bare + "'";
  const std::vector<Refusal> cases = {
      {"missing recording", "--render gone.rec --output game.mkv", "", NoSpoil, 2, "gone.rec", true},
      {"broken recording", "--render game.rec --output game.mkv", "",
       [](const std::string& dir) { std::ofstream(dir + "/game.rec") << "vorquoda recording 2\nnonsense\n"; }, 2,
       "game.rec:", true},
      {"recording cut short", "--render game.rec --output game.wav", "",
       [](const std::string& dir) {
         std::string text = ReadWholeFile(dir + "/game.rec");
         text.erase(text.find("closing"));
         std::ofstream(dir + "/game.rec", std::ios::trunc) << text;
       },
       2, "no closing record", true},
      {"another picture", "--render game.rec --output game.mp4", "",
       [](const std::string& dir) { std::ofstream(dir + "/quoda", std::ios::app) << "x"; }, 2, "another picture file",
       true},
      {"no picture", "--render game.rec --output game.webm", "",
       [](const std::string& dir) { fs::remove(dir + "/quoda"); }, 2, "no 'quoda'", true},
      {"an unknown suffix", "--render game.rec --output game.avi", "", NoSpoil, 2, "--output wants a name ending in",
       false},
      {"no output", "--render game.rec", "", NoSpoil, 2, "--render needs --output", false},
      {"no ffmpeg", "--render game.rec --output game.mkv", no_ffmpeg, NoSpoil, 2, "needs the ffmpeg command", false},
      {"a folder that is not there", "--render game.rec --output gone/game.wav", "", NoSpoil, 1,
       "gone/game.wav: cannot be written: No such file or directory", false},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = DemoFolder();
    c.spoil(dir);
    const std::vector<std::string> before = Entries(dir);
    const ProcessResult refused = RunBinary(c.arguments, "", dir, 60, VQ_BINARY, c.environment);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_NE(refused.error.find(c.said), std::string::npos) << refused.error;
    EXPECT_EQ(std::count(refused.error.begin(), refused.error.end(), '\n'), 1) << refused.error;
    EXPECT_EQ(refused.output, "");
    std::vector<std::string> after = Entries(dir);
    std::erase_if(after, [](const std::string& name) { return name.starts_with(".std"); });
    EXPECT_EQ(after, before) << "nothing written";
    if (c.as_verify) {
      const std::string recording = c.arguments.substr(9, c.arguments.find(' ', 9) - 9);
      const ProcessResult verified = RunBinary("--verify " + recording, "", dir, 60);
      EXPECT_EQ(refused.status, verified.status);
      EXPECT_EQ(refused.error, verified.error);
    }
  }
}

TEST(RenderRefusal, TheSoundAloneNeedsNoFfmpeg) {
  const std::string bare = MakeTempDir();
  fs::create_symlink("/usr/bin/timeout", bare + "/timeout");
  const std::string dir = DemoFolder();
  const ProcessResult rendered =
      RunBinary("--render game.rec --output game.wav", "", dir, 60, VQ_BINARY, "PATH='" + bare + "'");
  EXPECT_EQ(rendered.status, 0) << rendered.error;
  EXPECT_GT(ReadWholeFile(dir + "/game.wav").size(), 44u);
}

// Renders into a small tmpfs of its own, mounted in a namespace of the
// test's (unshare -rm: no root needed where user namespaces are allowed),
// and lists what is left in it afterwards.
struct OnFullDisk {
  bool mounted = false;
  ProcessResult result;
  std::vector<std::string> left;
};

OnFullDisk RenderOnFullDisk(const std::string& output) {
  const std::string dir = DemoFolder();
  fs::create_directory(dir + "/small");
  if (Shell("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + dir + "/small' 2>/dev/null") != 0) return {};
  const std::string script = "mount -t tmpfs -o size=64k tmpfs small && '" VQ_BINARY
                             "' --render game.rec --output small/" + output +
                             "; status=\\$?; ls -A small >left; exit \\$status";
  OnFullDisk disk{true, RunBinary("-rm sh -c \"" + script + "\"", "", dir, 120, "unshare"), {}};
  const std::string left = ReadWholeFile(dir + "/left");
  for (size_t at = 0; at < left.size();) {
    const size_t end = left.find('\n', at);
    disk.left.push_back(left.substr(at, end - at));
    at = end == std::string::npos ? left.size() : end + 1;
  }
  return disk;
}

TEST(RenderRefusal, AFullDiskIsOneLineAndLeavesNoFile) {
  for (const char* output : {"game.wav", "game.mkv"}) {
    SCOPED_TRACE(output);
    const OnFullDisk disk = RenderOnFullDisk(output);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(disk.result.status, 1);
    EXPECT_EQ(std::count(disk.result.error.begin(), disk.result.error.end(), '\n'), 1) << disk.result.error;
    EXPECT_NE(disk.result.error.find("No space left on device"), std::string::npos) << disk.result.error;
    EXPECT_EQ(disk.left, std::vector<std::string>{}) << "no file, whole or partial";
  }
}

TEST(RenderRefusal, AnInterruptedRenderLeavesNoFile) {
  const std::string dir = MakeTempDir();
  fs::copy_file(kWholeDemo + "/game.rec", dir + "/game.rec");
  fs::copy_file(kWholeDemo + "/quoda", dir + "/quoda");
  const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT, 0600);
  const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT, 0600);
  const int in = open("/dev/null", O_RDONLY);
  const pid_t pid = StartBinary({"--render", "game.rec", "--output", "game.mkv"}, dir, in, out, err);
  close(in), close(out), close(err);
  // Until ffmpeg has begun the file under its temporary name.
  for (int i = 0; i < 200 && Entries(dir).size() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  kill(pid, SIGINT);
  EXPECT_EQ(WaitForExit(pid, 60), std::optional<int>(1));
  EXPECT_NE(ReadWholeFile(dir + "/err").find("game.mkv: not written: the render was stopped"), std::string::npos);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"err", "game.rec", "out", "quoda"}));
}

TEST(RenderOptions, TheEnlargementAndItsShapeAt4By3) {
  struct Case {
    std::vector<std::string_view> arguments;
    int width, height, aspect_x, aspect_y;
    const char* refused;  // part of the complaint, if refused
  };
  const std::vector<Case> cases = {
      {{"--render", "g.rec", "--output", "g.mkv"}, 1280, 1050, 35, 32, nullptr},
      {{"--render", "g.rec", "--output", "g.mp4", "--render-scale", "1"}, 640, 350, 35, 48, nullptr},
      {{"--render", "g.rec", "--output", "g.webm", "--render-scale", "3x4"}, 1920, 1400, 35, 36, nullptr},
      {{"--render", "g.rec", "--output", "g.mkv", "--render-scale", "0x2"}, 0, 0, 0, 0, "--render-scale wants"},
      {{"--render", "g.rec", "--output", "g.mkv", "--render-scale", "2x"}, 0, 0, 0, 0, "--render-scale wants"},
      {{"--render", "g.rec", "--output", "g.ogg"}, 0, 0, 0, 0, "--output wants a name ending in .mkv"},
      {{"--output", "g.mkv"}, 0, 0, 0, 0, "--output goes with --render"},
      {{"--render", "g.rec", "--verify", "g.rec", "--output", "g.mkv"}, 0, 0, 0, 0, "--render goes alone"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    if (c.refused) {
      EXPECT_EQ(parsed.action, CommandLine::Action::Refuse);
      EXPECT_NE(parsed.error.find(c.refused), std::string::npos) << parsed.error;
      continue;
    }
    ASSERT_EQ(parsed.action, CommandLine::Action::Play) << parsed.error;
    const record::Enlargement& by = parsed.options.render_scale;
    EXPECT_EQ(by.width(), c.width);
    EXPECT_EQ(by.height(), c.height);
    EXPECT_EQ(by.aspect_x(), c.aspect_x);
    EXPECT_EQ(by.aspect_y(), c.aspect_y);
    EXPECT_EQ(4.0 * by.height() * by.aspect_y(), 3.0 * by.width() * by.aspect_x()) << "shown at 4:3";
  }
}

}  // namespace
}  // namespace vq::testing
