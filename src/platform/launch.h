#pragma once
// Starting another program of the suite in place of the running one. The
// suite directory is the one that holds the running executable, so the suite
// runs from anywhere and a same-named file in the current directory is never
// run instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace qz {

class Terminal;

// "KVELTAR1.EXE" names the executable KVELTAR1 of the suite directory.
std::string executableName(std::string_view programFile);

std::filesystem::path runningSuiteDirectory();

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Replaces the running program; never returns. A missing program file
  // throws ErrorStop("File not found").
  [[noreturn]] virtual void start(std::string_view programFile) = 0;
};

// exec(2) of the program from the suite directory, with no arguments and the
// environment kept, after a line end, the default colours and a clear screen.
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
