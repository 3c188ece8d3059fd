#pragma once
// Runs a built program of the suite as a user would: in a folder of the
// test's own, with a scripted keyboard (standard input from a text), a fixed
// clock, and the printer going to a file.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qz::testing {

struct ProgramRun {
  int status = -1;      // exit status, or 128 + signal
  std::string screen;   // everything written to standard output
  std::string errors;   // standard error
};

struct RunOptions {
  std::filesystem::path directory;                  // current directory of the run
  std::map<std::string, std::string> environment;   // added to (or replacing) the test's own
  std::filesystem::path suiteDirectory = QZ_SUITE_DIR;
  std::vector<std::string> arguments = {};          // after the program name
};

// The test's own environment, with the clock fixed, no printer setting, and
// the extra settings added (or replacing), as NAME=VALUE entries.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra);

// The keyboard lines are joined with line ends.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& keyboard,
                      const RunOptions& options);

// A fresh empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qz::testing
