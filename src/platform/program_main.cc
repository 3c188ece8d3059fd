/*
 * Runs a program from its arguments to its exit status. Arguments that have an answer are dealt
 * with first; otherwise the real services are built, handed to run as one Env, and whatever it
 * throws as a ProgramEnd or standard exception becomes a status.
 */
#include "platform/program_main.h"

#include <cstdio>
#include <new>
#include <span>

#include "platform/clock.h"
#include "platform/error_stop.h"
#include "platform/disk_files.h"
#include "platform/launch.h"
#include "platform/process_guard.h"
#include "platform/terminal.h"
#include "platform/thread_setting.h"

namespace qz {

namespace {

// A help text that could not be written is not a success.
int answer(const ArgumentsAnswer& a) {
  std::fputs(a.out.c_str(), stdout);
  std::fputs(a.errors.c_str(), stderr);
  // fputs may only fill the buffer, so a full disk can first show at the flush; ferror catches a
  // failure before it.
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return written ? a.status : kExitError;
}

}  // namespace

int programMain(int argc, const char* const* argv, const ProgramInfo& info,
                const std::function<int(Env&)>& run) {
  guardProcess();
  const auto suite = runningSuiteDirectory();
  // Leaves out the program's name: argc 3 gives two arguments, while argc 0 gives an empty span.
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (const auto a = answerArguments(arguments, info, suite)) return answer(*a);

  RealTerminal terminal;
  RealClock clock;
  DiskFileSystem files;
  // The starter and env are built from the objects above, which are therefore declared first and
  // destroyed last.
  ExecStarter starter(terminal, suite);
  Env env{terminal, clock, files, starter, suite, threadSetting()};
  int status = kExitNormal;
  try {
    status = run(env);
  } catch (const ProgramEnd& end) {
    status = end.status();
  } catch (const std::exception& stop) {
    // Ends a half-written line, so that the message starts on its own.
    if (!terminal.atLineStart()) terminal.write("\n");
    // Exhausted memory: what filled it has been released by the unwinding.
    terminal.write(dynamic_cast<const std::bad_alloc*>(&stop) ? msg::kOutOfMemory : stop.what());
    terminal.write("\n");
    status = kExitError;
  }
  // Reached after a normal return and after either catch.
  terminal.restoreDefaults();
  return status;
}

}  // namespace qz
