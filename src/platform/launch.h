#pragma once
// Starting another program of the suite in place of the running one. The
// suite directory is the one that holds the running executable, so the suite
// runs from anywhere and a same-named file in the current directory is never
// run instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace qz {

// A program file name of the suite's texts, "NAME.EXE", names the executable
// NAME of the suite directory.
std::string executableName(std::string_view programFile);

// The folder of the file that the link selfLink (/proc/self/exe) names, or an
// empty path when it cannot be read. An empty suite directory holds nothing:
// the current directory never stands in for it.
std::filesystem::path suiteDirectoryOf(const std::filesystem::path& selfLink);

// A file of the suite directory. With the directory unknown (empty), no file
// of it exists: ErrorStop("File not found").
std::filesystem::path suiteFile(const std::filesystem::path& suiteDirectory,
                                std::string_view name);

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Replaces the running program; never returns. A missing program file
  // throws ErrorStop("File not found"), a folder in its place "Bad file
  // name", one that may not be run "Permission denied", each concerning the
  // program file by its path.
  [[noreturn]] virtual void start(std::string_view programFile) = 0;
};

}  // namespace qz
