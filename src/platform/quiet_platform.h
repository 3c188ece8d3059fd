#pragma once
// The platform of a program run from its command line: the real disk and
// clock, and a screen that shows nothing (quiet_terminal.h).

#include <filesystem>

#include "platform/clock.h"
#include "platform/disk_files.h"
#include "platform/env.h"
#include "platform/launch.h"
#include "platform/quiet_terminal.h"

namespace qz {

struct QuietPlatform {
  QuietPlatform(const std::filesystem::path& suiteDirectory, int threads)
      : starter(terminal, suiteDirectory), env{terminal, clock, files, starter, suiteDirectory, threads} {}
  QuietPlatform(const QuietPlatform&) = delete;
  QuietPlatform& operator=(const QuietPlatform&) = delete;

  QuietTerminal terminal;
  RealClock clock;
  DiskFileSystem files;
  ExecStarter starter;
  Env env;
};

}  // namespace qz
