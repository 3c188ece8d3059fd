// Every built program answers --help and --version without starting its
// dialogue, and refuses any other argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  bool enciphers;       // reads the settings itself; never raises the alert
  const char* manual;   // the file that --help says to read
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const Program kPrograms[] = {
    {"OBRANDO", false, "PLOVANTE.DOC"},  {"KVELTAR1", true, "TALVIN11.DOC"},
    {"KVELTAR2", true, "TALVIN21.DOC"},  {"FENDRIL", false, "PLOVANTE.DOC"},
    {"SKALMOR", false, "PLOVANTE.DOC"},  {"TRELVIK1", false, "PLOVANTE.DOC"},
    {"TRELVIK2", false, "PLOVANTE.DOC"},
};

class Arguments : public ::testing::TestWithParam<Program> {
 protected:
  ProgramRun run(std::vector<std::string> arguments) {
    RunOptions options;
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    options.separateErrors = true;
    return runProgram(GetParam().name, {}, options);
  }
  TempDir dir;
};

TEST_P(Arguments, HelpOnStandardOutput) {
  const Program& p = GetParam();
  const ProgramRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(r.screen.starts_with("Usage: " + std::string(p.name) + " [--help | --version]\n\n"))
      << r.screen;
  for (const char* text : {"QZSUITE_CLOCK", "QZSUITE_PRINTER", "Exit status:", "  0 ", "  1 ",
                           "  128+N  ended by signal N (130 for Ctrl-C)"}) {
    EXPECT_NE(r.screen.find(text), std::string::npos) << text;
  }
  EXPECT_NE(r.screen.find("QZSUITE_THREADS=N"), std::string::npos);
  EXPECT_EQ(r.screen.find("\nSettings (environment variables):\n") != std::string::npos,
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

TEST_P(Arguments, Version) {
  const ProgramRun r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen, std::string(GetParam().name) + " (QZ Security by Encipherment) 1.53\n");
  EXPECT_EQ(r.errors, "");
}

TEST_P(Arguments, AnyOtherIsRefused) {
  const std::string usage = "Usage: " + std::string(GetParam().name) + " [--help | --version]\n";
  for (const auto& [arguments, message] :
       {std::pair<std::vector<std::string>, std::string>{{"-h"}, "unknown argument '-h'"},
        {{"plain.txt"}, "unknown argument 'plain.txt'"},
        {{"--version", "x"}, "unexpected argument 'x'"}}) {
    const ProgramRun r = run(arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, std::string(GetParam().name) + ": " + message + "\n" + usage);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Programs, Arguments, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing
