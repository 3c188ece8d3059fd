#pragma once
// The arguments a program of the suite takes: -h or --help, and --version,
// answered on standard output without starting the dialogue; with none the
// dialogue starts as always. A program with a command-line form takes its
// work as arguments too (its own parser refuses what it cannot take); any
// other program refuses any other argument.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qz {

struct CommandContext;
// Runs the command-line form on the arguments after the program name; the
// exit status.
using CommandForm = int (*)(std::span<const char* const> arguments, const CommandContext& context);

struct ProgramInfo {
  std::string_view name;          // the program file, as the user types it
  std::string_view purpose;       // what it does, lines ended by '\n'
  std::string_view manuals = {};  // its documentation files, in the suite folder
  std::string_view firstManual = {};  // the one to read first
  std::string_view ownStops = {};  // its own stops with status 1, "a; b", or empty
  bool enciphers = false;         // reads the settings itself; never raises the alert
  // The programs that read the settings ("A and B"), named in the help of a
  // program that only passes them on.
  std::string_view settingsReaders = {};
  // A stop that names its file on standard error, "NAME: reason", for the
  // help; none for a program whose files are the suite folder's own.
  std::string_view namedStop = {};
  // The command-line form, for a program that has one: its usage lines
  // ("NAME ...", each ended by '\n'), what it does, its options, what else
  // ends it with status 1, its examples, and the function that runs it.
  std::string_view synopsis = {};
  std::string_view commandText = {};
  std::string_view commandOptions = {};
  std::string_view commandStops = {};
  std::string_view examples = {};
  CommandForm commandForm = nullptr;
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
// The usage lines, "Usage: ..." and "  or:  ..." for each further form.
std::string usageText(const ProgramInfo& info);
// Whether the first argument asks for the help or the version (alone or not).
bool asksHelpOrVersion(std::string_view first);
std::string versionText(const ProgramInfo& info);

// A path as it is typed at a shell prompt: quoted when it holds anything but
// letters, digits and / . _ - + , : @ %.
std::string shellWord(std::string_view path);

}  // namespace qz
