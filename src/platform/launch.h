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

// A program file name of the suite's texts, "NAME.EXE", names the executable
// NAME of the suite directory.
std::string executableName(std::string_view programFile);

// The folder of the file that the link selfLink (/proc/self/exe) names, or an
// empty path when it cannot be read. An empty suite directory holds nothing:
// the current directory never stands in for it.
std::filesystem::path suiteDirectoryOf(const std::filesystem::path& selfLink);
std::filesystem::path runningSuiteDirectory();

// A file of the suite directory. With the directory unknown (empty), no file
// of it exists: ErrorStop("File not found").
std::filesystem::path suiteFile(const std::filesystem::path& suiteDirectory,
                                std::string_view name);

// Stops the program as exec of the file would fail: "File not found",
// "Bad file name" for what is not a regular file, "Permission denied".
void requireStartable(const std::string& path);

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Replaces the running program; never returns. A missing program file
  // throws ErrorStop("File not found"), a folder in its place "Bad file
  // name", one that may not be run "Permission denied", each concerning the
  // program file by its path.
  [[noreturn]] virtual void start(std::string_view programFile) = 0;
};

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
