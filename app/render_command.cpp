/*
 * Turns a recording into a video or sound file. The recording is first replayed without output and
 * judged, and only a match goes on to a second replay, which feeds frames and samples to a sink.
 * The sink for sound writes the WAV itself, while the one for video pipes both streams to ffmpeg;
 * either way the bytes go to a partial file, kept only once the second replay has been judged too.
 * The signal handlers and the sinks share the host's end request, which turns a sink unhealthy and
 * makes the command fail.
 */
#include "app/render_command.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "host/posix/end_request.h"
#include "host/posix/fed_process.h"
#include "host/posix/installed_data.h"
#include "host/posix/partial_file.h"

namespace vq {
namespace {

using record::RenderSink;

constexpr int kFailedStatus = 1;
// Covers both an unknown suffix and an absent ffmpeg, each found before the output is opened.
constexpr int kMissingToolStatus = 2;

// The samples as the pipes and WAV files take them: little-endian.
void LittleEndian(std::span<const int16_t> samples, std::vector<uint8_t>& bytes) {
  bytes.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Going through unsigned keeps the bit pattern of negative samples: -2 becomes 0xfffe and is
    // stored as fe, ff.
    const auto s = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(s & 0xff);
    bytes[2 * i + 1] = static_cast<uint8_t>(s >> 8);
  }
}

// While it lives, Ctrl-C, SIGTERM and SIGHUP stop the render (whose file
// is then not kept); a closed pipe is a failed write.
class RenderSignals {
 public:
  RenderSignals() {
    // Cleared before the handlers are set; the other way round, a signal arriving in between would
    // be forgotten.
    host::ClearEndRequest();
    struct sigaction end {};
    end.sa_handler = [](int) { host::RequestEnd(); };
    sigemptyset(&end.sa_mask);
    struct sigaction ignore {};
    // By default SIGPIPE would end this process when ffmpeg closes a pipe early; ignored, it
    // leaves the write to return an error.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &end, &interrupt_);
    sigaction(SIGTERM, &end, &terminate_);
    sigaction(SIGHUP, &end, &hangup_);
    sigaction(SIGPIPE, &ignore, &broken_pipe_);
  }
  ~RenderSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGTERM, &terminate_, nullptr);
    sigaction(SIGHUP, &hangup_, nullptr);
    sigaction(SIGPIPE, &broken_pipe_, nullptr);
  }
  RenderSignals(const RenderSignals&) = delete;
  RenderSignals& operator=(const RenderSignals&) = delete;

 private:
  struct sigaction interrupt_{}, terminate_{}, hangup_{}, broken_pipe_{};
};

// The sound alone: the header, whose lengths are put right at the end, and
// the samples.
class WavSink : public RenderSink {
 public:
  explicit WavSink(host::PartialFile& file) : file_(file) {
    // Holds the header's place, as the number of samples is known only after the render; Close
    // writes over it at offset 0.
    const std::string header = record::WavHeader(0);
    ok_ = file_.Write(header.data(), header.size());
  }
  void Frame(std::span<const uint8_t>) override {}
  void Samples(std::span<const int16_t> samples) override {
    // After one failed write nothing more is written, so ok_ stays false and Close fails as well.
    if (!ok_) return;
    LittleEndian(samples, bytes_);
    ok_ = file_.Write(bytes_.data(), bytes_.size());
  }
  // Both a failed write and a request to stop count as unhealthy; RenderCommand tells them apart
  // afterwards by asking for the end request.
  bool Healthy() const override { return ok_ && !host::EndRequested(); }
  bool Close(uint64_t samples) {
    const std::string header = record::WavHeader(samples);
    return ok_ && file_.WriteAt(header.data(), header.size(), 0);
  }

 private:
  host::PartialFile& file_;
  std::vector<uint8_t> bytes_;
  bool ok_ = true;
};

// How ffmpeg encodes each kind of video: lossless in full colour with
// lossless sound; or, for sharing, in the subsampled colours every player
// takes, told as the HD standard's.
std::vector<std::string> Encoding(RenderFormat format) {
  const std::vector<std::string> shared_colours = {"-pix_fmt", "yuv420p", "-colorspace", "bt709",
                                                   "-color_primaries", "bt709", "-color_trc", "bt709",
                                                   "-color_range", "tv"};
  std::vector<std::string> encoding;
  switch (format) {
    case RenderFormat::Lossless:
      // Planar RGB spares the picture a colour conversion, and a group length of 1 makes each
      // frame a key frame.
      return {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1", "-pix_fmt", "gbrp",
              "-c:a", "flac", "-f", "matroska"};
    case RenderFormat::Mp4:
      encoding = {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "18"};
      encoding.insert(encoding.end(), shared_colours.begin(), shared_colours.end());
      // The container is named with -f, so it does not hang on the ending of the temporary path.
      // Moving the index to the front needs an output that can be rewritten, which a file named to
      // ffmpeg is and a pipe would not be.
      encoding.insert(encoding.end(), {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", "-f", "mp4"});
      return encoding;
    case RenderFormat::WebM:
      // For this encoder a bit rate of 0 makes -crf a constant quality instead of a limit beside a
      // rate.
      encoding = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                  "-b:v", "0", "-crf", "30"};
      encoding.insert(encoding.end(), shared_colours.begin(), shared_colours.end());
      encoding.insert(encoding.end(), {"-c:a", "libopus", "-b:a", "96k", "-f", "webm"});
      return encoding;
    case RenderFormat::Wav:
      // Sound alone never goes through ffmpeg, as RenderCommand gives it to WavSink; the empty
      // list only completes the switch.
      break;
  }
  return encoding;
}

// ffmpeg's arguments: the frames from its descriptor 3 and the samples
// from 4, into `path` (named as a file, whatever it begins with).
std::vector<std::string> FfmpegArguments(RenderFormat format, const record::Enlargement& by, const std::string& path) {
  const std::string size = std::to_string(by.width()) + "x" + std::to_string(by.height());
  // Order matters: ffmpeg applies options to the next input or output named after them. Raw
  // streams have no header, so size, pixel format and rates must be told, and the tiny probe
  // limits keep ffmpeg from reading far into one pipe before it opens the other. With -nostdin it
  // cannot ask about a file that exists already, hence -y.
  std::vector<std::string> arguments = {
      "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size,
      "-framerate", std::to_string(record::kFramesPerSecond), "-thread_queue_size", "16", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:3",
      "-f", "s16le", "-sample_rate", std::to_string(record::kRenderSampleRate), "-ac", "1",
      "-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:4",
      "-map", "0:v:0", "-map", "1:a:0",
      "-vf", "setsar=" + std::to_string(by.aspect_x()) + "/" + std::to_string(by.aspect_y())};
  const std::vector<std::string> encoding = Encoding(format);
  arguments.insert(arguments.end(), encoding.begin(), encoding.end());
  arguments.push_back("file:" + path);
  return arguments;
}

// The frames, enlarged, and the samples, each down a pipe of ffmpeg's.
class VideoSink : public RenderSink {
 public:
  // The last argument pairs two frames' bytes with one second of 16-bit mono sound, in the order
  // of the pipes. Enlarged to 640 x 400, a frame takes 640 * 400 * 3 = 768000 bytes, so the first
  // number is 1536000.
  VideoSink(const std::string& ffmpeg, RenderFormat format, const record::Enlargement& by, const std::string& path)
      : by_(by),
        frame_(static_cast<size_t>(by.width()) * by.height() * 3),
        ffmpeg_(ffmpeg, FfmpegArguments(format, by, path),
                {2 * frame_.size(), size_t{2} * record::kRenderSampleRate}) {}
  void Frame(std::span<const uint8_t> pixels) override {
    record::EnlargeFrame(pixels, by_, frame_);
    // Pipe 0 is ffmpeg's descriptor 3 and pipe 1, used by Samples, its descriptor 4; swapping them
    // would feed sound in as pixels.
    ffmpeg_.Write(0, frame_);
  }
  void Samples(std::span<const int16_t> samples) override {
    LittleEndian(samples, bytes_);
    ffmpeg_.Write(1, bytes_);
  }
  bool Healthy() const override { return ffmpeg_.healthy() && !host::EndRequested(); }
  host::FedProcess& ffmpeg() { return ffmpeg_; }

 private:
  record::Enlargement by_;
  // Must stay declared before ffmpeg_, whose construction reads its size: members are built in the
  // order of declaration.
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> bytes_;
  host::FedProcess ffmpeg_;
};

std::string Seconds(host::Time t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(t).count());
  return text;
}

}  // namespace

std::string UnknownSuffix() { return "--output wants a name ending in .mkv, .mp4, .webm or .wav"; }

std::optional<RenderFormat> RenderFormatOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: in "out.d/game" the dot is at 3 and the
  // slash at 5, so there is no suffix. The comparisons below heed case, so ".MKV" is refused.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  const std::string_view suffix = name.substr(dot);
  if (suffix == ".mkv") return RenderFormat::Lossless;
  if (suffix == ".mp4") return RenderFormat::Mp4;
  if (suffix == ".webm") return RenderFormat::WebM;
  if (suffix == ".wav") return RenderFormat::Wav;
  return std::nullopt;
}

int RenderCommand(const RenderRequest& request, int (*tell)(const record::Verdict&),
                  void (*complain)(const std::string&)) {
  const std::optional<RenderFormat> format = RenderFormatOf(request.output);
  if (!format) {
    complain(request.output + ": " + UnknownSuffix());
    return kMissingToolStatus;
  }
  // Refused as --verify refuses it, and judged as --verify judges it.
  host::PosixDataFiles files;
  const auto loaded = record::LoadRecording(request.recording, files, true);
  if (const auto* bad = std::get_if<record::Verdict>(&loaded)) return tell(*bad);
  const record::Recording& recording = std::get<record::Recording>(loaded);
  const record::Verdict verdict =
      record::Judge(recording, record::ReplayHeadless(recording, files), request.recording);
  // A recording that does not match ends here, before the output is touched.
  if (verdict.status != record::kMatchStatus) return tell(verdict);

  std::optional<std::string> ffmpeg;
  if (*format != RenderFormat::Wav) {
    ffmpeg = host::FindOnPath("ffmpeg");
    if (!ffmpeg) {
      complain(request.output + ": a video needs the ffmpeg command, which is not installed (the sound alone, as .wav, needs none)");
      return kMissingToolStatus;
    }
  }

  // Declared before the partial file, so that on every return the file is destroyed while the
  // signals are still caught.
  RenderSignals signals;
  host::PartialFile file(request.output);
  if (!file.error().empty()) {
    complain(request.output + ": cannot be written: " + file.error());
    return kFailedStatus;
  }
  record::RenderedGame game;
  std::string failure;
  if (*format == RenderFormat::Wav) {
    WavSink sink(file);
    game = record::RenderGame(recording, files, sink);
    // A stopped render skips the final header, as its file is not kept anyway.
    if (!host::EndRequested() && !sink.Close(game.samples)) failure = "cannot be written: " + file.error();
  } else {
    VideoSink sink(*ffmpeg, *format, request.enlargement, file.temporary_path());
    if (!sink.ffmpeg().start_error().empty()) {
      complain(request.output + ": ffmpeg could not be started: " + sink.ffmpeg().start_error());
      return kFailedStatus;
    }
    game = record::RenderGame(recording, files, sink);
    // Frame and Samples report nothing themselves, so trouble in ffmpeg shows here as a nonzero
    // status, told by its last line or, if it printed none, as "it ended with status 1".
    const host::FedProcess::Ended ended = sink.ffmpeg().Finish();
    if (!host::EndRequested() && ended.status != 0)
      failure = "ffmpeg could not make it: " +
                (ended.last_line.empty() ? "it ended with status " + std::to_string(ended.status) : ended.last_line);
  }
  // Asked last and put over any earlier failure, since a stop explains an ffmpeg error better than
  // ffmpeg's own words.
  if (host::EndRequested()) failure = "not written: the render was stopped";
  if (!failure.empty()) {
    complain(request.output + ": " + failure);
    return kFailedStatus;
  }
  // The replay made for the render ends as the one that judged it.
  const record::Verdict rendered = record::Judge(recording, game.outcome, request.recording);
  if (rendered.status != record::kMatchStatus) return tell(rendered);
  // The last step that can fail; each return above leaves the file without Keep.
  if (!file.Keep()) {
    complain(request.output + ": cannot be written: " + file.error());
    return kFailedStatus;
  }
  std::string line = request.output + ": " + Seconds(game.time) + " of the game";
  if (*format == RenderFormat::Wav)
    line += ", its sound at " + std::to_string(record::kRenderSampleRate) + " samples a second";
  else
    line += ", " + std::to_string(game.frames) + " frames of " + std::to_string(request.enlargement.width()) + " x " +
            std::to_string(request.enlargement.height()) + " at " + std::to_string(record::kFramesPerSecond) +
            " a second, with its sound";
  // Success goes through `tell` as a matching verdict, so the exit status is whatever `tell`
  // returns, as for a mismatch.
  return tell(record::Verdict{record::kMatchStatus, line});
}

}  // namespace vq
