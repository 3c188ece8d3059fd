#pragma once
// The common main of every program: its arguments, the real platform, the
// error stops and the exit statuses. The platform's implementation makes it
// (posix/program_main.cc): it alone knows the real services.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/standard_streams.h"
#include "run/command_line.h"
#include "run/messages.h"

namespace qz {

// What the command-line form of a program is given: the program, the
// platform of its runs (the real disk and clock, a screen that shows
// nothing, the suite folder and the thread setting), standard error for its
// messages, standard input and output for the names "-", a way to run
// another program of the suite for its answer, and the dialogue's way of
// running, for a form that runs a dialogue of its own (the key entry of
// --make-keys).
struct CommandContext {
  const ProgramInfo& info;
  Env& env;
  Messages& messages;
  StandardStreams& streams;
  // The program of the suite, run with the arguments and waited for: its
  // exit status, or 128 + the signal that ended it.
  std::function<int(std::string_view programFile, const std::vector<std::string>& arguments)> runProgram;
  // Runs `run` as the program's dialogue is run: the real terminal, its
  // stops shown there, the terminal left in its default colours.
  std::function<int(const std::function<int(Env&)>& run)> dialogue;
};

// Answers --help and --version (status 0) or refuses any other argument
// (status 1) before anything else is done. With no argument, runs the program
// with the real platform: an ErrorStop prints its message on a line of its own
// (on standard error when the screen cannot take it) and exits 1; a ProgramEnd
// exits with its status; a run whose screen could not be written exits 1; the
// terminal is left in its default colours in every case, as far as it can be.
// A stop that concerns a named file or device, shown on the screen, then
// adds "PROGRAM: NAME: reason" on standard error. A program with a
// command-line form runs it for any other arguments.
int programMain(int argc, const char* const* argv, const ProgramInfo& info,
                const std::function<int(Env&)>& run);

}  // namespace qz
