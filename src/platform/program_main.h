#pragma once
// The common main of every program: its arguments, the real platform, the
// error stops and the exit statuses. The platform's implementation makes it
// (posix/program_main.cc): it alone knows the real services.

#include <functional>

#include "platform/env.h"
#include "run/command_line.h"

namespace qz {

// Answers --help and --version (status 0) or refuses any other argument
// (status 1) before anything else is done. With no argument, runs the program
// with the real platform: an ErrorStop prints its message on a line of its own
// (on standard error when the screen cannot take it) and exits 1; a ProgramEnd
// exits with its status; a run whose screen could not be written exits 1; the
// terminal is left in its default colours in every case, as far as it can be.
// A stop that concerns a named file or device, shown on the screen, then
// adds "PROGRAM: NAME: reason" on standard error.
int programMain(int argc, const char* const* argv, const ProgramInfo& info,
                const std::function<int(Env&)>& run);

}  // namespace qz
