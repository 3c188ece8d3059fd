/*
 * Decides what a program answers to its arguments and composes the texts. answerArguments returns
 * a status with the text for each output and prints nothing itself; help, version and refusals all
 * draw on ProgramInfo. helpText joins usageText, exitStatus and the fixed blocks in a set order,
 * varied mainly by whether commandForm is null and by enciphers. The pieces are simply
 * concatenated: a block ends in a newline and the next section starts with another, which gives
 * the blank line between them, so a field that lacks its newline would run two lines together.
 */
#include "run/command_line.h"

#include "run/visible_text.h"

namespace qz {

namespace {

constexpr std::string_view kDialogue =
    "It asks its questions on the screen and reads each reply as one line of\n"
    "standard input, typed or from a file or a pipe. File names typed in the\n"
    "dialogue are used as typed, relative to the current folder.\n";

// The continuation lines stand at column 20, where manual page tools take
// the line above for the name of the setting.
constexpr std::string_view kSettings =
    "  QZSUITE_CLOCK=\"MM-DD-YYYY HH:MM:SS\"\n"
    "                    fixes the date and time that the programs show and write\n"
    "                    (tests and reproducible runs)\n"
    "  QZSUITE_PRINTER=FILE\n"
    "                    what is printed to LPT1: is added to the end of FILE, in\n"
    "                    place of the lp command\n"
    "  QZSUITE_THREADS=N\n"
    "                    threads of the key schedule: 1 = one thread; by default\n"
    "                    all cores\n";

constexpr std::string_view kOptions =
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n";
// The same at the column of a command-line form's options.
constexpr std::string_view kCommandOptions =
    "  -h, --help         show this help and end\n"
    "      --version      show the version and end\n";

// PROGRAM and NAME are literal here, not filled in from ProgramInfo.
constexpr std::string_view kCommand =
    "With arguments, it works as a command: nothing of the dialogue is shown,\n"
    "standard output carries only data, and each error or warning is one line\n"
    "on standard error, as PROGRAM: NAME: reason.\n";

// The argument as a name is shown: its control characters as ^ and a letter.
std::string refusal(const ProgramInfo& info, std::string_view what, std::string_view argument) {
  return std::string(info.name) + ": " + std::string(what) + " '" + visibleName(argument) + "'\n" +
         usageText(info);
}

// The entry for status 1 is one sentence built in pieces: each addition opens with a semicolon and
// the last closes with a full stop. ownStops and commandStops are therefore phrases with no full
// stop or newline at their end.
std::string exitStatus(const ProgramInfo& info) {
  std::string text = "\nExit status:\n";
  text += info.commandForm != nullptr ? "  0      normal end; from the command line, every file done as asked\n"
                                      : "  0      normal end\n";
  text += "  1      an error stop, shown with its message (\"File not found\", \"Disk full\",\n"
          "         \"Input past end\", ...)";
  if (!info.ownStops.empty()) text += "; " + std::string(info.ownStops);
  if (info.commandForm != nullptr) {
    text += ";\n         " + std::string(info.commandStops) +
            ";\n         a command line that cannot be taken (with the usage); a failed write\n"
            "         of this help or the version\n";
  } else {
    text += ";\n         an unknown argument; a failed write of this help or the version\n";
  }
  if (!info.enciphers) text += "  2      the security alert of the integrity check\n";
  text += "  128+N  ended by signal N (130 for Ctrl-C)\n";
  text += "A stop with status 1 that concerns a named file or device also names it on\n"
          "standard error, with the reason, as PROGRAM: NAME: reason";
  if (info.namedStop.empty()) {
    text += " (a file of the\nsuite folder by its path).\n";
  } else {
    text += "; for example\n  " + std::string(info.name) + ": " + std::string(info.namedStop) + "\n";
  }
  text += "Control characters of a name show there as ^ and a letter (ESC as ^[) or M-.\n";
  if (!info.enciphers) {
    text += "A program of the suite started from this one takes its place: the exit\n"
            "status is then that program's.\n";
  }
  return text;
}

}  // namespace

// Whole words only: "--help=all" or "-hv" is not a request.
bool asksHelpOrVersion(std::string_view first) {
  return first == "-h" || first == "--help" || first == "--version";
}

std::string usageText(const ProgramInfo& info) {
  const std::string name(info.name);
  const std::string helpForm = name + " [-h | --help | --version]\n";
  if (info.commandForm == nullptr) return "Usage: " + helpForm;
  std::string text;
  std::string_view forms = info.synopsis;
  while (!forms.empty()) {
    // The cut includes the newline, so a synopsis of two lines gets "Usage: " and "  or:  " before
    // them, both seven characters wide. The synopsis must end in a newline: without one find gives
    // npos, end wraps to 0, nothing is removed and the loop does not end.
    const std::size_t end = forms.find('\n') + 1;
    text += (text.empty() ? "Usage: " : "  or:  ") + std::string(forms.substr(0, end));
    forms.remove_prefix(end);
  }
  return text + "  or:  " + helpForm + "  or:  " + name + "\n";
}

std::string shellWord(std::string_view path) {
  // An empty path is quoted too, as '', or the shell would see no word at all. The list names what
  // may stay bare; a space, $, ~ or any byte beyond ASCII brings the quotes.
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-+,:@%") == std::string_view::npos;
  if (plain) return std::string(path);
  std::string word = "'";
  for (const char c : path) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string versionText(const ProgramInfo& info) {
  return std::string(info.name) + " (QZ Security by Encipherment) 1.53\n";
}

// The headings are those that manual page tools know (Options, Environment,
// Files), so that the manual pages are made from this text.
std::string helpText(const ProgramInfo& info, const std::filesystem::path& suiteDirectory) {
  std::string text = usageText(info) + "\n" + std::string(info.purpose) + "\n";
  if (info.commandForm != nullptr) {
    text += std::string(info.commandText) + "\n" + std::string(kCommand) +
            "\nStarted without arguments, it runs its dialogue.\n";
  }
  text += std::string(kDialogue) + "\nOptions:\n" + std::string(info.commandOptions) +
          std::string(info.commandForm != nullptr ? kCommandOptions : kOptions);
  text += exitStatus(info);
  if (!info.examples.empty()) text += "\nExamples:\n" + std::string(info.examples);

  text += "\nEnvironment:\n" + std::string(kSettings);
  // A program with enciphers set uses the settings itself, so the note on passing them on is left
  // out.
  if (!info.enciphers) {
    text += "These settings are read by " + std::string(info.settingsReaders) +
            " and passed on to every\n"
            "program started from this one.\n";
  }

  text += "\nFiles:\nManual: " + std::string(info.manuals) + ".\n";
  if (suiteDirectory.empty()) {
    text += "The documentation files are in the folder of the suite's programs, which\n"
            "could not be found.\n";
  } else {
    // The folder is shown as it is, but the less line is meant for a shell: a folder /opt/my suite
    // puts the whole joined path in quotes.
    text += "The documentation files are in the suite folder\n  " + suiteDirectory.string() +
            "\nRead one with: less " + shellWord((suiteDirectory / info.firstManual).string()) +
            "\n";
  }
  return text;
}

std::optional<ArgumentsAnswer> answerArguments(std::span<const char* const> arguments,
                                               const ProgramInfo& info,
                                               const std::filesystem::path& suiteDirectory) {
  if (arguments.empty()) return std::nullopt;
  const std::string_view first = arguments[0];
  const bool help = first == "-h" || first == "--help";
  // The first argument is judged before the count: "--foo bar" is refused for --foo, "--help bar"
  // for bar. With more left over, just the first of them is named.
  if (!asksHelpOrVersion(first)) {
    return ArgumentsAnswer{1, "", refusal(info, "unknown argument", first)};
  }
  if (arguments.size() > 1) {
    return ArgumentsAnswer{1, "", refusal(info, "unexpected argument", arguments[1])};
  }
  if (help) return ArgumentsAnswer{0, helpText(info, suiteDirectory), ""};
  return ArgumentsAnswer{0, versionText(info), ""};
}

}  // namespace qz
