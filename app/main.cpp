// The game as a program: reads the command line and runs its command. The
// commands without a window (verifying or summing up a recording, the kept
// games' scores, rendering, the help) run here; playing, recording and
// replaying open the window (app/window_command.h), which this program,
// built without the window's libraries, leaves to the window's program;
// submitting a game it leaves to the submitting program
// (app/submit_program.h), the only one with the HTTP client.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/kept_games.h"
#include "app/options.h"
#include "app/render_command.h"
#include "app/settings_file.h"
#include "app/submit_program.h"
#include "app/window_command.h"
#include "host/posix/posix_console.h"
#include "host/posix/installed_data.h"
#include "host/terminal_text.h"
#include "record/info.h"
#include "record/replay.h"

namespace {

// A line may hold names and lines from files: it is shown escaped.
void Complain(const std::string& line) {
  vq::host::WriteFully(STDERR_FILENO, "vorquoda: " + vq::host::Escaped(line) + "\n");
}

// A verdict on a recording: a file that is not one is said as a complaint.
int Tell(const vq::record::Verdict& verdict) {
  if (verdict.status == vq::record::kBadFileStatus) {
    Complain(verdict.line);
  } else {
    vq::host::WriteFully(STDOUT_FILENO, verdict.line + "\n");
  }
  return verdict.status;
}

int Verify(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  return Tell(vq::record::VerifyRecording(options.verify_path, files));
}

int Scores() {
  vq::host::PosixDataFiles pictures;
  const std::string folder = vq::KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  return vq::host::WriteFully(STDOUT_FILENO, vq::HallOfFame(folder, pictures)) ? 0 : 1;
}

int Info(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  return Tell(vq::record::RecordingInfo(options.info_path, files));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::vector<std::string> complaints;
  const vq::CommandLine command_line = vq::ParseOptions(
      arguments, vq::SettingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), complaints);
  if (vq::OpensWindow(command_line)) return vq::WindowCommand(command_line, complaints, argv, Tell, Complain);
  for (const std::string& complaint : complaints) Complain(complaint);
  switch (command_line.action) {
    case vq::CommandLine::Action::ShowHelp:
      return vq::host::WriteFully(STDOUT_FILENO, vq::HelpText()) ? 0 : 1;
    case vq::CommandLine::Action::ShowVersion:
      return vq::host::WriteFully(STDOUT_FILENO, vq::VersionText()) ? 0 : 1;
    case vq::CommandLine::Action::Refuse:
      Complain(command_line.error);
      return vq::kBadCommandLineStatus;
    case vq::CommandLine::Action::Play:
      break;
  }
  const vq::Options& options = command_line.options;
  if (!options.verify_path.empty()) return Verify(options);
  if (!options.info_path.empty()) return Info(options);
  if (!options.submit_path.empty()) return vq::SubmitCommand(options, argv, Tell, Complain);
  if (!options.render_path.empty())
    return vq::RenderCommand({options.render_path, options.render_output, options.render_scale}, Tell, Complain);
  if (options.scores) return Scores();
  return vq::WindowCommand(command_line, {}, argv, Tell, Complain);
}
