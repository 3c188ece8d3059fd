#pragma once
// The only arguments a program of the suite takes: -h or --help, and
// --version, answered on standard output without starting the dialogue. Any
// other argument is refused; with none the dialogue starts as always.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qz {

struct ProgramInfo {
  std::string_view name;          // the program file, as the user types it
  std::string_view purpose;       // what it does, lines ended by '\n'
  std::string_view manuals;       // its documentation files, in the suite folder
  std::string_view firstManual;   // the one to read first
  std::string_view ownStops = {};  // its own stops with status 1, "a; b", or empty
  bool enciphers = false;         // reads the settings itself; never raises the alert
  // The programs that read the settings ("A and B"), named in the help of a
  // program that only passes them on.
  std::string_view settingsReaders = {};
  // A stop that names its file on standard error, "NAME: reason", for the
  // help; none for a program whose files are the suite folder's own.
  std::string_view namedStop = {};
};

struct ArgumentsAnswer {
  int status = 0;
  std::string out;     // for standard output
  std::string errors;  // for standard error
};

// The answer to the arguments after the program name; nothing when there are
// none. suiteDirectory is empty when it cannot be found.
std::optional<ArgumentsAnswer> answerArguments(std::span<const char* const> arguments,
                                               const ProgramInfo& info,
                                               const std::filesystem::path& suiteDirectory);

std::string helpText(const ProgramInfo& info, const std::filesystem::path& suiteDirectory);
std::string versionText(const ProgramInfo& info);

// A path as it is typed at a shell prompt: quoted when it holds anything but
// letters, digits and / . _ - + , : @ %.
std::string shellWord(std::string_view path);

}  // namespace qz
