#include "platform/program_main.h"

#include <new>

#include "platform/clock.h"
#include "platform/error_stop.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/process_guard.h"
#include "platform/terminal.h"

namespace qz {

int programMain(const std::function<int(Env&)>& run) {
  guardProcess();
  RealTerminal terminal;
  RealClock clock;
  DiskFileSystem files;
  const auto suite = runningSuiteDirectory();
  ExecStarter starter(terminal, suite);
  Env env{terminal, clock, files, starter, suite};
  int status = kExitNormal;
  try {
    status = run(env);
  } catch (const ProgramEnd& end) {
    status = end.status();
  } catch (const std::exception& stop) {
    if (!terminal.atLineStart()) terminal.write("\n");
    // Exhausted memory: what filled it has been released by the unwinding.
    terminal.write(dynamic_cast<const std::bad_alloc*>(&stop) ? msg::kOutOfMemory : stop.what());
    terminal.write("\n");
    status = kExitError;
  }
  terminal.restoreDefaults();
  return status;
}

}  // namespace qz
