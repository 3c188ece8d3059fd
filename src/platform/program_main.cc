#include "platform/program_main.h"

#include "platform/clock.h"
#include "platform/error_stop.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace qz {

int programMain(const std::function<int(Env&)>& run) {
  installInterruptHandlers();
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
    terminal.write(stop.what());
    terminal.write("\n");
    status = kExitError;
  }
  terminal.restoreDefaults();
  return status;
}

}  // namespace qz
