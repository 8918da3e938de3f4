// --submit as the player's program and the window's run it: they become the
// submitting program, which alone loads the HTTP client.
#include "app/program_exec.h"
#include "app/submit_program.h"

#ifndef VQ_SUBMIT_FROM_BINDIR
#error "VQ_SUBMIT_FROM_BINDIR: the submitting program relative to this program's directory, installed"
#endif
#ifndef VQ_SUBMIT_IN_BUILD
#error "VQ_SUBMIT_IN_BUILD: the submitting program relative to this program's directory, in the build tree"
#endif

namespace vq {

int SubmitCommand(const Options&, char** argv, int (*)(const record::Verdict&),
                  void (*complain)(const std::string&)) {
  return BecomeProgram(ProgramPlaces(VQ_SUBMIT_FROM_BINDIR, VQ_SUBMIT_IN_BUILD), "the submitting program", argv,
                       complain, kSubmitProgramMissingStatus);
}

}  // namespace vq
