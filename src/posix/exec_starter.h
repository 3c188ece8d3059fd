#pragma once
// Starting a program of the suite through exec(2), from the folder of the
// running executable.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/launch.h"

namespace qz {

class Terminal;

// The suite directory of the running program: the folder of /proc/self/exe.
std::filesystem::path runningSuiteDirectory();

// Stops the program as exec of the file would fail: "File not found",
// "Bad file name" for what is not a regular file, "Permission denied".
void requireStartable(const std::string& path);

// exec(2) of the program from the suite directory, with no arguments and the
// environment kept, after a line end, the default colours and a clear screen.
// Whether the program file can be run is checked before any of that.
class ExecStarter final : public ProgramStarter {
 public:
  ExecStarter(Terminal& terminal, std::filesystem::path suiteDirectory)
      : terminal_(terminal), suiteDirectory_(std::move(suiteDirectory)) {}
  [[noreturn]] void start(std::string_view programFile) override;

 private:
  Terminal& terminal_;
  std::filesystem::path suiteDirectory_;
};

}  // namespace qz
