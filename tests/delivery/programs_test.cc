// Every built program answers -h, --help and --version without starting its
// dialogue, says so when standard output does not take the answer, and
// refuses any other argument that it cannot take (a program with a
// command-line form takes its work as arguments).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

using Refusals = std::vector<std::pair<std::vector<std::string>, std::string>>;

struct Program {
  const char* name;
  bool enciphers;       // reads the settings itself; never raises the alert
  const char* manual;   // the file that --help says to read
  const char* usage;    // its usage lines, the command-line form first
  Refusals refused;     // arguments it refuses, and the line that says why
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Refused by every program: the help or the version with more after it.
const Refusals kHelpWithMore = {{{"--version", "x"}, "unexpected argument 'x'"},
                                {{"-h", "--version"}, "unexpected argument '--version'"}};

Refusals with(Refusals own) {
  own.insert(own.end(), kHelpWithMore.begin(), kHelpWithMore.end());
  return own;
}

const Program kPrograms[] = {
    {"OBRANDO", false, "PLOVANTE.DOC", "Usage: OBRANDO [-h | --help | --version]\n",
     with({{{"-x"}, "unknown argument '-x'"}, {{"plain.txt"}, "unknown argument 'plain.txt'"}})},
    {"KVELTAR1", true, "TALVIN11.DOC",
     "Usage: KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... INPUT OUTPUT\n"
     "  or:  KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... --in-place FILE...\n"
     "  or:  KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... --suffix SUF FILE...\n"
     "  or:  KVELTAR1 --make-keys FILE\n"
     "  or:  KVELTAR1 [-h | --help | --version]\n"
     "  or:  KVELTAR1\n",
     with({{{"-x"}, "unknown option '-x'"}, {{"plain.txt"}, "'-e' or '-d' is needed"}})},
    {"KVELTAR2", true, "TALVIN21.DOC",
     "Usage: KVELTAR2 (-e | -d) -k KEYFILE [OPTION]... INPUT OUTPUT\n"
     "  or:  KVELTAR2 (-e | -d) -k KEYFILE [OPTION]... --suffix SUF FILE...\n"
     "  or:  KVELTAR2 --make-keys FILE\n"
     "  or:  KVELTAR2 [-h | --help | --version]\n"
     "  or:  KVELTAR2\n",
     with({{{"-x"}, "unknown option '-x'"}, {{"plain.txt"}, "'-e' or '-d' is needed"}})},
    {"FENDRIL", false, "PLOVANTE.DOC", "Usage: FENDRIL [-h | --help | --version]\n",
     with({{{"-x"}, "unknown argument '-x'"}, {{"plain.txt"}, "unknown argument 'plain.txt'"}})},
    {"SKALMOR", false, "PLOVANTE.DOC",
     "Usage: SKALMOR FILE...\n"
     "  or:  SKALMOR [-h | --help | --version]\n"
     "  or:  SKALMOR\n",
     with({{{"-x"}, "unknown option '-x'"}, {{"plain.txt", "-x"}, "unknown option '-x'"}})},
    {"TRELVIK1", false, "PLOVANTE.DOC",
     "Usage: TRELVIK1 --check\n"
     "  or:  TRELVIK1 [-h | --help | --version]\n"
     "  or:  TRELVIK1\n",
     with({{{"-x"}, "unknown argument '-x'"},
           {{"plain.txt"}, "unknown argument 'plain.txt'"},
           {{"--check", "x"}, "unexpected argument 'x'"}})},
    {"TRELVIK2", false, "PLOVANTE.DOC",
     "Usage: TRELVIK2 --check\n"
     "  or:  TRELVIK2 [-h | --help | --version]\n"
     "  or:  TRELVIK2\n",
     with({{{"-x"}, "unknown argument '-x'"},
           {{"plain.txt"}, "unknown argument 'plain.txt'"},
           {{"--check", "x"}, "unexpected argument 'x'"}})},
};

class Arguments : public ::testing::TestWithParam<Program> {
 protected:
  ProgramRun run(std::vector<std::string> arguments) {
    RunOptions options;
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    return runProgram(GetParam().name, {}, options);
  }
  TempDir dir;
};

TEST_P(Arguments, HelpOnStandardOutput) {
  const Program& p = GetParam();
  const ProgramRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(r.screen.starts_with(std::string(p.usage) + "\n")) << r.screen;
  for (const char* text : {"\nOptions:\n", "\n  -h, --help ", "\n      --version ", "QZSUITE_CLOCK",
                           "QZSUITE_PRINTER", "\nExit status:\n", "  0 ", "  1 ",
                           "  128+N  ended by signal N (130 for Ctrl-C)", "\nEnvironment:\n",
                           "\nFiles:\n"}) {
    EXPECT_NE(r.screen.find(text), std::string::npos) << text;
  }
  EXPECT_NE(r.screen.find("QZSUITE_THREADS=N"), std::string::npos);
  EXPECT_EQ(r.screen.find("\nThese settings are read by KVELTAR1 and KVELTAR2") ==
                std::string::npos,
            p.enciphers);
  EXPECT_EQ(r.screen.find("  2      the security alert") != std::string::npos, !p.enciphers);
  // The manual named is there, in the folder that holds the program.
  const fs::path suite = fs::canonical(QZ_SUITE_DIR);
  const std::string read = "Read one with: less " + (suite / p.manual).string() + "\n";
  EXPECT_TRUE(r.screen.ends_with(read)) << r.screen;
  EXPECT_TRUE(fs::exists(suite / p.manual));
  // Plain lines for an 80-column terminal; nothing of the dialogue, which
  // would have cleared the screen or ended on "Input past end" after the help.
  std::istringstream lines(r.screen);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(r.screen.find('\x1b'), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_P(Arguments, ShortHelpIsHelp) {
  const ProgramRun shortHelp = run({"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.errors, "");
  EXPECT_EQ(shortHelp.screen, run({"--help"}).screen);
}

// Written to a full device, the answer is lost: standard error says so, as
// the usual tools do, and the status is 1, not a success.
TEST_P(Arguments, AnswerToAFullDeviceIsAFailure) {
  const std::string name = GetParam().name;
  const fs::path errors = dir / "errors";
  for (const char* option : {"--help", "-h", "--version"}) {
    const std::string command = "exec '" + (fs::path(QZ_SUITE_DIR) / name).string() + "' " +
                                option + " >/dev/full 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    EXPECT_EQ(readFile(errors), name + ": write error: No space left on device\n") << option;
  }
}

// A terminal that has hung up (its other end closed) fails every write, yet
// the screen, line-buffered at a terminal, records the failure and then
// flushes nothing: only the stream's error state tells. The answer is lost
// there as on a full device.
TEST_P(Arguments, AnswerToAHungUpTerminalIsAFailure) {
  const std::string name = GetParam().name;
  for (const char* option : {"--help", "--version"}) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Not the program's controlling terminal: the hang-up sends it no signal.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ::close(master);
    const fs::path errors = dir / "errors";
    const std::string program = (fs::path(QZ_SUITE_DIR) / name).string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || ::dup2(terminal, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(126);
      ::execl(program.c_str(), name.c_str(), option, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    EXPECT_EQ(readFile(errors), name + ": write error: Input/output error\n") << option;
    fs::remove(errors);
  }
}

TEST_P(Arguments, Version) {
  const ProgramRun r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen, std::string(GetParam().name) + " (QZ Security by Encipherment) 1.53\n");
  EXPECT_EQ(r.errors, "");
}

TEST_P(Arguments, AnyOtherIsRefused) {
  for (const auto& [arguments, message] : GetParam().refused) {
    const ProgramRun r = run(arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, std::string(GetParam().name) + ": " + message + "\n" + GetParam().usage);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Programs, Arguments, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing
