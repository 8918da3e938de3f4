// The commands that open the window, as the program without the window's
// libraries runs them: it becomes the window's program, with the same
// arguments, the same environment and the same standard streams, so that
// every other command (--verify, --info, --help, ...) starts without
// loading SDL or X at all.
#include "app/program_exec.h"
#include "app/window_command.h"

#ifndef VQ_WINDOW_FROM_BINDIR
#error "VQ_WINDOW_FROM_BINDIR: the window's program relative to this program's directory, installed"
#endif
#ifndef VQ_WINDOW_IN_BUILD
#error "VQ_WINDOW_IN_BUILD: the window's program relative to this program's directory, in the build tree"
#endif

namespace vq {

int WindowCommand(const CommandLine&, const std::vector<std::string>&, char** argv,
                  int (*)(const record::Verdict&), void (*complain)(const std::string&)) {
  return BecomeProgram(ProgramPlaces(VQ_WINDOW_FROM_BINDIR, VQ_WINDOW_IN_BUILD), "the window's program", argv,
                       complain, kWindowProgramMissingStatus);
}

}  // namespace vq
