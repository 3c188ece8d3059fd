#pragma once
// The common main of every program: its arguments, the real platform, the
// error stops and the exit statuses.

#include <filesystem>
#include <functional>

#include "platform/command_line.h"
#include "platform/env.h"

namespace qz {

// What the command-line form of a program is given: the program, its suite
// folder and thread setting, and the dialogue's way of running, for a form
// that runs a dialogue of its own (the key entry of --make-keys).
struct CommandContext {
  const ProgramInfo& info;
  std::filesystem::path suiteDirectory;
  int threads = 1;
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
