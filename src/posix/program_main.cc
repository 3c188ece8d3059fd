#include "platform/program_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/quiet_terminal.h"
#include "posix/child_program.h"
#include "posix/descriptors.h"
#include "posix/disk_files.h"
#include "posix/exec_starter.h"
#include "posix/process_guard.h"
#include "posix/process_signals.h"
#include "posix/real_clock.h"
#include "posix/real_terminal.h"
#include "posix/standard_streams.h"
#include "posix/thread_setting.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// A help text that could not be written is not a success: standard error
// says so, with the reason, as the usual tools do ("KVELTAR1: write error:
// No space left on device").
int answer(const ArgumentsAnswer& a, const ProgramInfo& info) {
  errno = 0;
  std::fputs(a.out.c_str(), stdout);
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int reason = errno;
  std::fputs(a.errors.c_str(), stderr);
  if (written) return a.status;
  std::string line = std::string(info.name) + ": write error";
  if (reason != 0) line += ": " + systemReason(reason);
  std::fputs((line + "\n").c_str(), stderr);
  return kExitError;
}

// Where the screen cannot take a stop's message, standard error does.
void showOnErrors(std::string_view message) noexcept {
  if (writeAllOrErrno(STDERR_FILENO, message) == 0) writeAllOrErrno(STDERR_FILENO, "\n");
}

// The stop's message on a line of its own, on the screen while it works;
// false when standard error had to take it.
bool showStop(RealTerminal& terminal, const char* message) noexcept {
  if (!terminal.failed()) {
    try {
      if (!terminal.atLineStart()) terminal.write("\n");
      terminal.write(message);
      terminal.write("\n");
      terminal.flush();
      return true;
    } catch (...) {
      // the screen failed on the message itself
    }
  }
  showOnErrors(message);
  return false;
}

int runDialogue(const ProgramInfo& info, const std::filesystem::path& suite,
                const std::function<int(Env&)>& run) {
  RealTerminal terminal;
  RealClock clock;
  DiskFileSystem files;
  ExecStarter starter(terminal, suite);
  ProcessSignals signals;
  Env env{terminal, clock, files, starter, signals, suite, threadSetting()};
  int status = kExitNormal;
  // The named file or device that the stop concerns, for standard error.
  std::optional<Concern> concern;
  try {
    status = run(env);
  } catch (const ProgramEnd& end) {
    status = end.status();
    if (!terminal.failed()) concern = end.concern();
  } catch (const std::exception& stop) {
    // Exhausted memory: what filled it has been released by the unwinding.
    const bool shown =
        showStop(terminal, dynamic_cast<const std::bad_alloc*>(&stop) ? msg::kOutOfMemory : stop.what());
    // A stop that standard error has already taken, for want of a screen,
    // is said there once.
    if (const auto* named = dynamic_cast<const ErrorStop*>(&stop); named != nullptr && shown) {
      concern = named->concern();
    }
    status = kExitError;
  }
  // The last of the screen is part of the run: a normal end whose screen
  // could not be written is an error stop too.
  if (!terminal.restoreDefaults() && status == kExitNormal) {
    try {
      showOnErrors(terminal.failure());
    } catch (...) {
      showOnErrors(msg::kDeviceIoError);
    }
    status = kExitError;
  }
  // After the screen's last word and its default colours, as the usual
  // tools say it.
  if (concern) {
    try {
      showOnErrors(concernLine(info.name, *concern));
    } catch (...) {
      // no memory left for the line: the screen has said what stopped the run
    }
  }
  return status;
}

// Its own stops it reports itself; what escapes it is said once.
int runCommand(std::span<const char* const> arguments, const ProgramInfo& info,
               const std::filesystem::path& suite) {
  QuietTerminal terminal;
  RealClock clock;
  DiskFileSystem files;
  ExecStarter starter(terminal, suite);
  ProcessSignals signals;
  Env env{terminal, clock, files, starter, signals, suite, threadSetting()};
  Messages messages(info.name, [](std::string_view line) { (void)writeAllOrErrno(STDERR_FILENO, line); });
  ProcessStreams streams;
  const CommandContext context{
      .info = info,
      .env = env,
      .messages = messages,
      .streams = streams,
      .runProgram = [&](std::string_view program, const std::vector<std::string>& words) {
        return runSuiteProgram(suite, program, words);
      },
      .dialogue = [&](const std::function<int(Env&)>& run) { return runDialogue(info, suite, run); },
  };
  try {
    return info.commandForm(arguments, context);
  } catch (const std::bad_alloc&) {
    messages.error(msg::kOutOfMemory);
  } catch (const std::exception& e) {
    messages.error(e.what());
  }
  return kExitError;
}

}  // namespace

int programMain(int argc, const char* const* argv, const ProgramInfo& info,
                const std::function<int(Env&)>& run) {
  guardProcess();
  const auto suite = runningSuiteDirectory();
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (!arguments.empty() && info.commandForm != nullptr && !asksHelpOrVersion(arguments[0])) {
    return runCommand(arguments, info, suite);
  }
  if (const auto a = answerArguments(arguments, info, suite)) return answer(*a, info);
  return runDialogue(info, suite, run);
}

}  // namespace qz
