#pragma once
// A program of the suite run beside the running one, for its answer: the
// command-line form of a program that needs another's work (TRELVIK1 has
// TRELVIK2 check TRELVIK1) waits for it and goes on.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Runs the suite directory's program with the arguments, on the same
// standard input, output and error and the same environment, and waits for
// it: its exit status, or 128 + the number of the signal that ended it. A
// program that cannot be run stops this one as the exec of a started
// program would (ExecStarter), concerning its path.
int runSuiteProgram(const std::filesystem::path& suiteDirectory, std::string_view programFile,
                    const std::vector<std::string>& arguments);

}  // namespace qz
