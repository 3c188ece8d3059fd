// The arguments a program takes: -h or --help, and --version, alone;
// anything else is refused with the usage.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// The expected texts below repeat these values, so a change here needs the same change there. The
// manuals text goes into the help's "Manual:" line, while firstManual is the file named in its
// less command.
constexpr ProgramInfo kInfo{
    .name = "SKALMOR",
    .purpose = "Erases a file.\n",
    .manuals = "PLOVANTE.DOC, section 5",
    .firstManual = "PLOVANTE.DOC",
};

const char* const kUsage = "Usage: SKALMOR [-h | --help | --version]\n";

struct ArgumentsCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters
  // and digits.
  const char* label;
  std::vector<const char*> arguments;
  int status;
  // A row of kRefused needs a text here, because its test builds a std::string from the pointer.
  const char* errors;  // exactly, the usage line after it; null when none
};
// GoogleTest finds this by the argument's type and prints the label in place of the struct's
// bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.label; }

// A first argument that is no option is "unknown"; after a valid option, the second argument is
// "unexpected" and is the one named, even if it is an option itself. Control characters are shown
// as a caret and the character 64 places higher: 0x1b becomes ^[, 0x07 becomes ^G.
const ArgumentsCase kRefused[] = {
    {"Unknown", {"-x"}, 1, "SKALMOR: unknown argument '-x'\n"},
    {"ShortVersion", {"-v"}, 1, "SKALMOR: unknown argument '-v'\n"},
    {"ShortHelpJoined", {"-hv"}, 1, "SKALMOR: unknown argument '-hv'\n"},
    {"LongHelpOneDash", {"-help"}, 1, "SKALMOR: unknown argument '-help'\n"},
    {"HelpWithValue", {"--help=all"}, 1, "SKALMOR: unknown argument '--help=all'\n"},
    {"Empty", {""}, 1, "SKALMOR: unknown argument ''\n"},
    {"FileName", {"secret.txt"}, 1, "SKALMOR: unknown argument 'secret.txt'\n"},
    {"HelpThenMore", {"--help", "secret.txt"}, 1, "SKALMOR: unexpected argument 'secret.txt'\n"},
    {"ShortHelpThenMore", {"-h", "-h"}, 1, "SKALMOR: unexpected argument '-h'\n"},
    {"BothOptions", {"--version", "--help"}, 1, "SKALMOR: unexpected argument '--help'\n"},
    // A name's control characters never reach the terminal.
    {"ControlCharacters", {"x\x1b]0;title\a\r"}, 1, "SKALMOR: unknown argument 'x^[]0;title^G^M'\n"},
};

class RefusedArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(RefusedArguments, OneLineAndTheUsageOnStandardError) {
  const ArgumentsCase& c = GetParam();
  const auto a = answerArguments(c.arguments, kInfo, "/opt/qz/suite");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->status, c.status);
  EXPECT_EQ(a->out, "");
  EXPECT_EQ(a->errors, std::string(c.errors) + kUsage);
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArguments, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.label); });

// An empty optional means there is nothing to answer and the program goes on; an answer with empty
// texts would not mean the same.
TEST(Arguments, NoneStartsTheDialogue) {
  EXPECT_FALSE(answerArguments({}, kInfo, "/opt/qz/suite").has_value());
}

TEST(Arguments, VersionNamesTheProgramAndItsVersion) {
  const std::vector<const char*> arguments = {"--version"};
  const auto a = answerArguments(arguments, kInfo, "/opt/qz/suite");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->status, 0);
  EXPECT_EQ(a->out, "SKALMOR (QZ Security by Encipherment) 1.53\n");
  EXPECT_EQ(a->errors, "");
}

TEST(Arguments, HelpEndsWithWhereTheManualIs) {
  for (const char* option : {"--help", "-h"}) {
    const std::vector<const char*> arguments = {option};
    const auto a = answerArguments(arguments, kInfo, "/opt/qz/suite");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 0);
    EXPECT_EQ(a->errors, "");
    // The option must give the same text as helpText called directly. The checks after it fix only
    // the beginning and the end, so the text between them may change freely.
    EXPECT_EQ(a->out, helpText(kInfo, "/opt/qz/suite")) << option;
    EXPECT_TRUE(a->out.starts_with(std::string(kUsage) + "\nErases a file.\n")) << a->out;
    EXPECT_TRUE(a->out.ends_with("\nFiles:\n"
                                 "Manual: PLOVANTE.DOC, section 5.\n"
                                 "The documentation files are in the suite folder\n"
                                 "  /opt/qz/suite\n"
                                 "Read one with: less /opt/qz/suite/PLOVANTE.DOC\n"))
        << a->out;
  }
}

TEST(Arguments, HelpWithTheSuiteFolderUnknown) {
  // An empty path stands for the unknown folder. Without a folder no command could be given that
  // works, hence the check that less is not mentioned.
  const std::string help = helpText(kInfo, {});
  EXPECT_TRUE(help.ends_with("Manual: PLOVANTE.DOC, section 5.\n"
                             "The documentation files are in the folder of the suite's "
                             "programs, which\ncould not be found.\n"))
      << help;
  EXPECT_EQ(help.find("less"), std::string::npos);
}

struct WordCase {
  const char* path;
  const char* typed;
};

// Single quotes keep blanks, $ and * literal. A quote inside the path has to close the quoted
// part, follow as \' and open it again, so it's becomes 'it'\''s'. The empty word needs '' or the
// shell would drop it.
TEST(ShellWord, QuotedOnlyWhenAShellWouldSplitOrExpandIt) {
  const WordCase cases[] = {
      {"/opt/qz-1.53/suite/TALVIN11.DOC", "/opt/qz-1.53/suite/TALVIN11.DOC"},
      {"/home/me/my suite/PLOVANTE.DOC", "'/home/me/my suite/PLOVANTE.DOC'"},
      {"/home/me/it's/A.DOC", "'/home/me/it'\\''s/A.DOC'"},
      {"/tmp/$HOME/*.DOC", "'/tmp/$HOME/*.DOC'"},
      {"/tmp/~x", "'/tmp/~x'"},
      {"", "''"},
  };
  for (const WordCase& c : cases) EXPECT_EQ(shellWord(c.path), c.typed) << c.path;
}

}  // namespace
}  // namespace qz
