#pragma once
// A whole platform for in-process dialogue tests: a scripted terminal, a fixed
// clock, the thread count, the real disk inside a temporary folder (which is also the suite
// folder and, while the TestEnv lives, the current directory), the printer
// going to a file, and a starter that records the program started instead of
// replacing the test.

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/launch.h"
#include "posix/disk_files.h"
#include "posix/process_signals.h"
#include "posix/thread_setting.h"
#include "support/fake_starter.h"
#include "support/run_program.h"
#include "support/scripted_terminal.h"

namespace qz::testing {

// Makes a folder the current directory for as long as it lives.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::filesystem::path& to)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~ScopedDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

struct TestEnv {
  // The threads as a program started here would have them; a test may set
  // env.threads itself. The disk is synced with `sync` (a test's failing one).
  explicit TestEnv(SyncFunction sync = ::fsync)
      : files((dir / "printer.out").string(), std::move(sync)),
        env{terminal, clock, files, starter, signals, dir.path(), threadSetting()} {}

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string printed() const { return readFile(dir / "printer.out"); }

  TempDir dir;
  ScopedDirectory inDir{dir.path()};
  ScriptedTerminal terminal;
  FixedClock clock{DateTime{12, 22, 2026, 10, 30, 0}};
  DiskFileSystem files;
  FakeStarter starter;
  ProcessSignals signals;
  Env env;
};

// The hidden files anywhere in a run's folder: new files of a replacement
// left behind.
inline std::set<std::string> hiddenFiles(const TestEnv& t) {
  std::set<std::string> hidden;
  for (const auto& e : std::filesystem::recursive_directory_iterator(t.dir.path())) {
    if (e.path().filename().string().starts_with(".")) hidden.insert(e.path().filename());
  }
  return hidden;
}

}  // namespace qz::testing
