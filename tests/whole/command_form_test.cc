// The command-line forms of the built programs against their dialogues: the
// same key file and choices give the same output bytes, saved key file and
// log; command lines that cannot be taken end with status 1 and the usage;
// a script of several files goes on past one that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// A HIGH key set, written by hand in the key file format: the header, the
// count line, A, B(1..7), C(1..17), the trailer.
std::string keyFile() {
  std::string text = "* HDR KVELTAR2 saved KEYS \r\n1,7,17\r\n";
  // The values run from 7932 (i = 1) to 197988 (i = 25). MakeKeysRunsTheKeyEntryDialogueAlone
  // types the same formula and compares the saved file with this text byte for byte, so the
  // formula, the spaces and the trailer must stay in step with it.
  for (int i = 1; i <= 25; ++i) text += " " + std::to_string(i * 7919 + 13) + " \r\n";
  return text + "* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2\r\n";
}

// Text with lines of many lengths (an empty one, one of 255 characters);
// bytes of every value for KVELTAR1, not a whole number of records.
std::string plainText() {
  std::string text = "Meet me at the old mill at nine.\r\n\r\nBring the map.\r\n";
  // Lengths go round 0 to 96 and characters '!' to 'z': i = 0 and i = 97 give empty lines, i = 100
  // gives three '+'. The characters stay printable, so no run over this text draws a warning.
  for (int i = 0; i < 300; ++i) text += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('!' + i % 90)) + "\r\n";
  // 255 is the longest line that passes --strict; the LongLine case takes 256 and is refused.
  return text + std::string(255, 'w') + "\r\n";
}
// i * 131 alone would repeat every 256 bytes; the i / 7 term shifts each round. For example i = 2
// gives 262 & 0xff = 6, and i = 7 gives 918 & 0xff = 150. At 3000 bytes the last record is part
// filled, which is why the tests cut deciphered output back to 3000.
std::string anyBytes() {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

// Each test gets a fixture object of its own, so key files, outputs and logs from one test cannot
// reach another. dialogue() and shell() both run in dir, which lets a test make a file through one
// and read or compare it through the other.
class CommandForm : public ::testing::Test {
 protected:
  // ASignalEndsTheRunWithItsStatus counts the folder's entries and includes these three; another
  // file written here changes that count.
  void SetUp() override {
    writeFile(dir / "start.key", keyFile());
    writeFile(dir / "plain.txt", plainText());
    writeFile(dir / "plain.bin", anyBytes());
  }

  // The program in the test's folder with keyboard lines.
  ProgramRun dialogue(const std::string& program, const std::vector<std::string>& replies) {
    // No arguments are set, and that is what makes the program hold its dialogue instead of
    // reading a command line.
    RunOptions options;
    options.directory = dir.path();
    return runProgram(program, replies, options);
  }
  // A shell command line in the test's folder, the suite's programs on the
  // PATH.
  ProgramRun shell(const std::string& command) {
    // The result is the shell's, not one program's: in a pipeline the status is that of the last
    // command, and after ';' that of the last one run. Tests with pipes therefore look at errors
    // as well as status.
    RunOptions options;
    options.directory = dir.path();
    options.suiteDirectory = "/bin";
    // The path is made absolute because the shell runs in the temporary folder, where a relative
    // one would lead elsewhere. The suite comes first, so its programs win over others of the same
    // name.
    options.environment["PATH"] = fs::canonical(QZ_SUITE_DIR).string() + ":/usr/bin:/bin";
    options.arguments = {"-c", command};
    return runProgram("sh", {}, options);
  }
  // The name may hold a folder, as in "back/a.txt" or "suite/KVELTAR2.153", since it is joined to
  // dir as a path.
  std::string file(const std::string& name) const { return readFile(dir / name); }

  TempDir dir;
};

// The dialogue's replies for a run from start.key that saves the keys and
// writes the log.
std::vector<std::string> textReplies(bool debug, const std::string& out, const std::string& in, char direction,
                                     const std::string& keys, const std::string& log) {
  // Replies are matched to prompts by position only, so one too many or too few shifts all that
  // follow. The output name is asked for before the input name, and an empty string is a bare
  // Enter. debug sets the fourth reply.
  return {"n", "n", "n", debug ? "y" : "n", "y", "start.key", "", out, in, std::string(1, direction), "y", keys, "",
          "y", log};
}
// Same order as textReplies, except that the third reply carries the mode (c or b) and the fourth
// is a fixed "n".
std::vector<std::string> binaryReplies(char mode, const std::string& out, const std::string& in, char direction,
                                       const std::string& keys, const std::string& log) {
  return {"n", "n", std::string(1, mode), "n", "y", "start.key", "", out, in, std::string(1, direction), "y", keys, "",
          "y", log};
}

struct SameCase {
  const char* label;
  const char* program;
  char direction;  // e or d
  char mode;       // KVELTAR1: c or b; KVELTAR2: d keeps debugging statistics
  // The command line's files: "{in}" and "{out}" stand for the names, and a
  // filter reads and writes "-" in a pipe or redirection.
  const char* files;
};
// Found by googletest through the argument's namespace; without it a failure would show the struct
// as raw bytes instead of the label.
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.label; }

// Labels become test names, so they must be unique and made of letters and digits. The filter rows
// vary on purpose: "| cat >" gives the program a pipe as standard output, a plain ">" gives it a
// regular file.
const SameCase kSame[] = {
    {"TextEncipher", "KVELTAR2", 'e', '-', "{in} {out}"},
    {"TextEncipherDebugStatistics", "KVELTAR2", 'e', 'd', "{in} {out}"},
    {"TextDecipher", "KVELTAR2", 'd', '-', "{in} {out}"},
    {"TextDecipherDebugStatistics", "KVELTAR2", 'd', 'd', "{in} {out}"},
    {"TextEncipherFilter", "KVELTAR2", 'e', '-', "- - < {in} | cat > {out}"},
    {"TextDecipherFilter", "KVELTAR2", 'd', '-', "- - < {in} > {out}"},
    {"TextStandardInputToFile", "KVELTAR2", 'e', '-', "- {out} < {in}"},
    {"BinaryCharacterEncipher", "KVELTAR1", 'e', 'c', "{in} {out}"},
    {"BinaryCharacterDecipher", "KVELTAR1", 'd', 'c', "{in} {out}"},
    {"BinaryBitEncipher", "KVELTAR1", 'e', 'b', "{in} {out}"},
    {"BinaryBitDecipher", "KVELTAR1", 'd', 'b', "{in} {out}"},
    {"BinaryEncipherFilter", "KVELTAR1", 'e', 'b', "- - < {in} | cat > {out}"},
    {"BinaryDecipherFilter", "KVELTAR1", 'd', 'c', "- - < {in} | cat > {out}"},
};

// The second base supplies GetParam(); the first brings the folder and the ways to run programs.
class SameAsTheDialogue : public CommandForm, public ::testing::WithParamInterface<SameCase> {};

// Fills in a file pattern: "- - < {in} | cat > {out}" with cipher and command.out becomes "- - <
// cipher | cat > command.out". The names go into a shell line unquoted, so they must be plain
// words.
std::string substituted(std::string text, const std::string& in, const std::string& out) {
  // The first pair is spelled out to fix the list's element type; the second can then be bare
  // braces.
  for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    // Each search starts again from the beginning, so a name that contained its own mark would
    // keep the loop going for ever.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), name);
  }
  return text;
}

TEST_P(SameAsTheDialogue, OutputKeyFileAndLog) {
  const SameCase& c = GetParam();
  const bool text = std::string(c.program) == "KVELTAR2";
  // Lets the rest of the test ask for a dialogue without caring which program it drives; the mode
  // of the case goes along, also into the enciphering that prepares a decipher case.
  const auto replies = [&](const std::string& out, const std::string& in, char direction, const std::string& keys,
                           const std::string& log) {
    return text ? textReplies(c.mode == 'd', out, in, direction, keys, log)
                : binaryReplies(c.mode, out, in, direction, keys, log);
  };
  std::string input = text ? "plain.txt" : "plain.bin";
  // A decipher case needs enciphered input first. That run saves its keys to x.key, leaving
  // start.key as it was for the two runs under comparison.
  if (c.direction == 'd') {
    // What the dialogue enciphered from the same key file.
    ASSERT_EQ(dialogue(c.program, replies("cipher", input, 'e', "x.key", "x.log")).status, 0);
    input = "cipher";
  }
  // The dialogue goes first and sets the expected result. Its files have other names than the
  // command's, so both sets lie side by side.
  const ProgramRun d = dialogue(c.program, replies("dialogue.out", input, c.direction, "dialogue.key", "dialogue.log"));
  ASSERT_EQ(d.status, 0) << d.screen << d.errors;

  // BinaryEncipherFilter, for instance, ends up as "KVELTAR1 -e -k start.key --save-keys
  // command.key --log command.log -m b - - < plain.bin | cat > command.out".
  std::string options = std::string("-") + c.direction + " -k start.key --save-keys command.key --log command.log";
  // Only KVELTAR1 takes -m; KVELTAR2 refuses it as unknown, as the ModeOfTheText case shows.
  if (!text) options += std::string(" -m ") + c.mode;
  if (text && c.mode == 'd') options += " --debug-statistics";
  const ProgramRun r = shell(std::string(c.program) + " " + options + " " + substituted(c.files, input, "command.out"));
  // In the rows that end in "| cat" this is cat's status, so a failing program shows up in the
  // checks on errors and on the files instead.
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(file("command.out"), file("dialogue.out"));
  EXPECT_EQ(file("command.key"), file("dialogue.key"));
  // The two runs name their outputs differently, and a filter sees only "-", so a log that
  // recorded the file names would fail here.
  EXPECT_EQ(file("command.log"), file("dialogue.log"));
  // Two empty files would also be equal; this rules that out.
  EXPECT_FALSE(file("command.out").empty());
  // The run has to move the key set on. Without this check, both forms saving the starting keys
  // unchanged would pass.
  EXPECT_NE(file("command.key"), keyFile());
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAsTheDialogue, ::testing::ValuesIn(kSame),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CommandForm, ADecipheredFilterGivesTheTextBack) {
  // All four runs start from the same start.key, which stays unchanged because none saves keys.
  // head cuts off what fills the last binary record; the text needs no such cut.
  const ProgramRun r = shell(
      "KVELTAR2 -e -k start.key - - < plain.txt | KVELTAR2 -d -k start.key - - > back.txt && "
      "KVELTAR1 -e -m b -k start.key - - < plain.bin | KVELTAR1 -d -m b -k start.key - - | head -c 3000 > back.bin");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(file("back.txt"), plainText());
  EXPECT_EQ(file("back.bin"), anyBytes());
}

struct RefusedCase {
  const char* label;
  const char* program;
  std::vector<std::string> arguments;
  // The expected text is exact, quotes included, since the test matches it up to the line end that
  // precedes the usage.
  const char* problem;  // the first line on standard error, after "PROGRAM: "
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

// Most rows break one rule and keep the rest of the line valid, so the message can only come from
// that rule. ControlCharacters expects caret notation, which adds 64 to the code: 27 becomes '^['
// (91) and 7 becomes '^G' (71), so the argument cannot act on the terminal.
const RefusedCase kRefused[] = {
    {"NoDirection", "KVELTAR2", {"-k", "start.key", "plain.txt", "out"}, "'-e' or '-d' is needed"},
    {"BothDirections", "KVELTAR2", {"-e", "-d", "-k", "start.key", "plain.txt", "out"},
     "options '-e' and '-d' exclude each other"},
    {"NoKeyFile", "KVELTAR1", {"-e", "plain.bin", "out"}, "'-k KEYFILE' is needed"},
    {"KeyFileWithoutName", "KVELTAR2", {"-e", "plain.txt", "out", "-k"}, "option '-k' needs a value"},
    {"KeyFileTwice", "KVELTAR2", {"-e", "-k", "a", "-k", "b", "plain.txt", "out"}, "option '-k' given twice"},
    {"OutputMissing", "KVELTAR2", {"-e", "-k", "start.key", "plain.txt"}, "INPUT and OUTPUT are needed"},
    {"ThreeFiles", "KVELTAR1", {"-e", "-k", "start.key", "a", "b", "c"}, "unexpected argument 'c'"},
    {"ControlCharacters", "KVELTAR1", {"-e", "-k", "start.key", "a", "b", "c\x1b]0;t\a"},
     "unexpected argument 'c^[]0;t^G'"},
    {"UnknownOption", "KVELTAR2", {"-e", "-k", "start.key", "-x", "plain.txt", "out"}, "unknown option '-x'"},
    {"JoinedFlags", "KVELTAR2", {"-eq", "-k", "start.key", "plain.txt", "out"}, "unknown option '-eq'"},
    {"ModeOfTheText", "KVELTAR2", {"-e", "-m", "b", "-k", "start.key", "plain.txt", "out"}, "unknown option '-m'"},
    {"InPlaceText", "KVELTAR2", {"-e", "-k", "start.key", "--in-place", "plain.txt"}, "unknown option '--in-place'"},
    {"StrictBinary", "KVELTAR1", {"-e", "--strict", "-k", "start.key", "plain.bin", "out"},
     "unknown option '--strict'"},
    {"BadMode", "KVELTAR1", {"-e", "-m", "x", "-k", "start.key", "plain.bin", "out"},
     "option '-m' takes c or b, not 'x'"},
    {"FlagWithValue", "KVELTAR2", {"-e", "--strict=yes", "-k", "start.key", "plain.txt", "out"},
     "option '--strict' takes no value"},
    {"InPlaceAndSuffix", "KVELTAR1", {"-e", "-k", "start.key", "--in-place", "--suffix", ".e", "plain.bin"},
     "options '--in-place' and '--suffix' exclude each other"},
    {"SuffixWithoutFiles", "KVELTAR2", {"-e", "-k", "start.key", "--suffix", ".e"}, "'--suffix' needs a FILE"},
    {"EmptySuffix", "KVELTAR2", {"-e", "-k", "start.key", "--suffix", "", "plain.txt"},
     "option '--suffix' needs a suffix that is not empty"},
    {"SavedKeysOfSeveralFiles", "KVELTAR1",
     {"-e", "-k", "start.key", "--save-keys", "n.key", "--in-place", "a", "b"},
     "'--save-keys' takes one FILE: each file's run leaves a key set and a log of its own"},
    {"StandardInputInPlace", "KVELTAR1", {"-e", "-k", "start.key", "--in-place", "-"},
     "'-' is standard input or output only as INPUT or OUTPUT"},
    {"LogToStandardOutput", "KVELTAR2", {"-e", "-k", "start.key", "--log", "-", "plain.txt", "out"},
     "'-' is standard input or output only as INPUT or OUTPUT"},
    {"ConsoleAsOutput", "KVELTAR2", {"-e", "-k", "start.key", "plain.txt", "CON:"},
     "'CON:' is the dialogue's screen and keyboard: '-' is standard input or output"},
    {"MakeKeysWithMore", "KVELTAR2", {"--make-keys", "n.key", "-e"}, "option '--make-keys' takes no other option"},
    {"MakeKeysToStandardOutput", "KVELTAR1", {"--make-keys", "-"}, "'--make-keys' saves to a file, not to '-'"},
    {"EraseOption", "SKALMOR", {"-f", "plain.txt"}, "unknown option '-f'"},
    {"CheckWithAFile", "TRELVIK1", {"--check", "KVELTAR1"}, "unexpected argument 'KVELTAR1'"},
};

class RefusedCommandLine : public CommandForm, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCommandLine, StatusOneAndTheUsage) {
  const RefusedCase& c = GetParam();
  RunOptions options;
  options.directory = dir.path();
  // Handed over directly and not through a shell, so the empty suffix and the control characters
  // arrive as written, with no quoting.
  options.arguments = c.arguments;
  // Taken before the run, so that a file left behind by a refused command line shows as a higher
  // count.
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  const ProgramRun r = runProgram(c.program, {}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, "");
  const std::string name(c.program);
  EXPECT_TRUE(r.errors.starts_with(name + ": " + c.problem + "\nUsage: " + name + " ")) << r.errors;
  // The usage must close with the bare program name, the form that starts the dialogue.
  EXPECT_TRUE(r.errors.ends_with("  or:  " + name + "\n")) << r.errors;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
  // The count would miss a file that was rewritten under its own name, so the input's content is
  // checked too.
  EXPECT_EQ(file("plain.txt"), plainText());
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusedCommandLine, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.label); });

// A script over several files, one of which fails in the middle: it is
// reported, the others are done, each as a run of its own from the key file
// would do it, and the status says that one failed.
TEST_F(CommandForm, AScriptOfSeveralFilesGoesOnPastAFailure) {
  writeFile(dir / "a.txt", "first file\r\n");
  writeFile(dir / "c.txt", "third file\r\n");
  writeFile(dir / "a.bin", anyBytes());
  writeFile(dir / "c.bin", anyBytes().substr(0, 700));
  // A directory in place of a file makes the second of the three binary names fail, whichever user
  // runs the test.
  fs::create_directory(dir / "b.bin");
  // "|| status=$?" keeps each expected failure's status for the echo. The messages go to files, so
  // anything left in r.errors is unexpected. Deciphering happens in back/, where no a.txt or c.txt
  // exists yet, so the files read there later can only come from the decipherment.
  const ProgramRun r = shell(R"(
    status=0
    KVELTAR2 -e -k start.key --suffix .enc a.txt b.txt c.txt 2>text.err || status=$?
    echo "text $status"
    KVELTAR2 -e -k start.key c.txt c.alone
    mkdir back && cp a.txt.enc c.txt.enc back/ && cd back
    KVELTAR2 -d -k ../start.key --suffix .enc a.txt.enc c.txt.enc && cd ..
    status=0
    KVELTAR1 -e -m b -k start.key --in-place a.bin b.bin c.bin 2>binary.err || status=$?
    echo "binary $status"
    KVELTAR1 -d -m b -k start.key --in-place a.bin c.bin
  )");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.screen, "text 1\nbinary 1\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(file("text.err"), "KVELTAR2: b.txt: No such file or directory\n");
  // c.txt came after a.txt and the failed b.txt, yet equals a run on its own: each file starts
  // from the key file, not from where the previous one left the keys.
  EXPECT_EQ(file("c.txt.enc"), file("c.alone"));
  EXPECT_EQ(file("back/a.txt"), "first file\r\n");
  EXPECT_EQ(file("back/c.txt"), "third file\r\n");
  EXPECT_EQ(file("binary.err"), "KVELTAR1: b.bin: Is a directory\n");
  EXPECT_EQ(file("a.bin").substr(0, 3000), anyBytes());
  // Deciphering gives whole records back: the 700 bytes return as 1024, the last 324 of them zero.
  EXPECT_EQ(file("c.bin"), anyBytes().substr(0, 700) + std::string(1024 - 700, '\0'));
}

TEST_F(CommandForm, SuffixDecipheringNeedsANameThatEndsInIt) {
  writeFile(dir / "a.txt", "first\r\n");
  // a.txt is moved away first, so the a.txt read below must have been deciphered. plain.txt, the
  // name that fails, stands before a.txt.enc to show that the run goes on.
  const ProgramRun r = shell(
      "KVELTAR2 -e -k start.key --suffix .enc a.txt && mv a.txt a.orig && "
      "KVELTAR2 -d -k start.key --suffix .enc plain.txt a.txt.enc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "KVELTAR2: plain.txt: the name does not end in '.enc', so there is no name to decipher to\n");
  EXPECT_EQ(file("a.txt"), "first\r\n");
}

struct StrictCase {
  const char* label;
  // A std::string, because the Nul case holds a zero byte at which a plain C string would end;
  // that row passes its length for the same reason.
  std::string text;
  const char* finding;  // after "line "
};
void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.label; }

const StrictCase kStrict[] = {
    {"Tab", "one\r\ntwo\tthree\r\nfour\r\n", "2 holds a tab, which deciphers as another character"},
    {"LoneLineFeeds", "one\ntwo\nthr\x01" "e\n",
     "3 holds the character of code 1, outside the printable codes 32 to 126, which deciphers as another"},
    {"Nul", std::string("ab\r\nc\0d\r\n", 8),
     "2 holds the character of code 0, outside the printable codes 32 to 126, which deciphers as another"},
    {"HighByte", "caf\xe9\r\n",
     "1 holds the character of code 233, outside the printable codes 32 to 126, which deciphers as another"},
    {"LongLine", "short\r" + std::string(256, 'x') + "\r\n",
     "2 is longer than 255 characters, and deciphers as more than one line"},
};

class StrictText : public CommandForm, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(StrictText, RefusedBeforeAnythingIsWrittenNamingTheLine) {
  writeFile(dir / "t.txt", GetParam().text);
  const std::string line = std::string("KVELTAR2: t.txt: line ") + GetParam().finding + "\n";
  // This local hides the fixture's file() for the rest of the test, so the output is looked up
  // through dir.
  const ProgramRun file = shell("KVELTAR2 -e --strict -k start.key t.txt t.enc");
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.errors, line);
  EXPECT_FALSE(fs::exists(dir / "t.enc"));
  const ProgramRun stream = shell("KVELTAR2 -e --strict -k start.key - - < t.txt | wc -c");
  EXPECT_EQ(stream.screen, "0\n");
  EXPECT_EQ(stream.errors, std::string("KVELTAR2: -: line ") + GetParam().finding + "\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, StrictText, ::testing::ValuesIn(kStrict),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CommandForm, WithoutStrictAWarningAndStatusZero) {
  writeFile(dir / "t.txt", "one\ttwo\r\nthree\r\n\x7f\r\n");
  const ProgramRun warned = shell("KVELTAR2 -e -k start.key t.txt t.enc");
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.errors,
            "KVELTAR2: t.txt: warning: 2 line(s) held tabs or non-printable characters, which will not "
            "decipher back as they were, nor may the lines after them\n");
  const ProgramRun quiet = shell("KVELTAR2 -e -q -k start.key t.txt t2.enc");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(file("t2.enc"), file("t.enc"));
  // Printable text passes --strict with any line ends, and the same bytes come out.
  writeFile(dir / "p.txt", "one\rtwo\nthree\r\n\r\nfour");
  writeFile(dir / "q.txt", "one\r\ntwo\r\nthree\r\n\r\nfour\r\n");
  const ProgramRun strict = shell("KVELTAR2 -e --strict -k start.key p.txt p.enc && KVELTAR2 -e -k start.key q.txt q.enc");
  EXPECT_EQ(strict.status, 0) << strict.errors;
  EXPECT_EQ(file("p.enc"), file("q.enc"));
  // A decipherment is not checked: its input is enciphered text.
  EXPECT_EQ(shell("KVELTAR2 -d --strict -k start.key t.enc t.out").status, 0);
}

TEST_F(CommandForm, TheStopsOfTheDialogueNameTheirFile) {
  writeFile(dir / "bad.key", "* HDR\r\n2,7,17\r\n 5 \r\n");
  const ProgramRun bad = shell("KVELTAR2 -e -k bad.key plain.txt out");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.errors, "KVELTAR2: bad.key: not a key file\n");
  const ProgramRun header = shell("KVELTAR2 -d -k start.key plain.txt out");
  EXPECT_EQ(header.status, 1);
  EXPECT_EQ(header.errors, "KVELTAR2: plain.txt: its first line is no V1.53 KVELTAR2 file header\n");
  // "./plain.txt" is another spelling of the same file, so comparing the names as text would not
  // be enough. The ';' runs the second program although the first fails.
  const ProgramRun same = shell("KVELTAR2 -e -k start.key plain.txt ./plain.txt; KVELTAR1 -e -k start.key plain.bin plain.bin");
  EXPECT_EQ(same.errors,
            "KVELTAR2: plain.txt: Input and Output are the same file\n"
            "KVELTAR1: plain.bin: Input and Output are the same file: --in-place rewrites a file in place\n");
  // On /dev/full each write fails for lack of space, which stands in for a full disk.
  const ProgramRun full = shell("KVELTAR2 -e -k start.key plain.txt - >/dev/full; KVELTAR1 -e -k start.key plain.bin - >/dev/full");
  EXPECT_EQ(full.errors, "KVELTAR2: -: No space left on device\nKVELTAR1: -: No space left on device\n");
  const ProgramRun guarded = shell("KVELTAR2 -e -k start.key --log start.key plain.txt out");
  EXPECT_EQ(guarded.status, 1);
  EXPECT_EQ(guarded.errors, "KVELTAR2: start.key: that is this run's Input or Output file\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
  // Unlike the log, the saved keys may replace the starting key file, with a warning. This step
  // has to stay last: start.key holds other keys afterwards.
  const ProgramRun rolled = shell("KVELTAR2 -e -k start.key --save-keys start.key plain.txt out");
  EXPECT_EQ(rolled.status, 0);
  EXPECT_EQ(rolled.errors,
            "KVELTAR2: start.key: warning: this replaces the key file that this run started from; files "
            "enciphered or deciphered in this run need those keys again\n");
  EXPECT_NE(file("start.key"), keyFile());
  EXPECT_EQ(file("plain.txt"), plainText());
}

// A run that waits on standard input ends by the signal, with its status,
// and the output's name is left as it was.
TEST_F(CommandForm, ASignalEndsTheRunWithItsStatus) {
  writeFile(dir / "out", "kept\n");
  // Opening descriptor 4 lets the program's own open of the fifo go through, and keeping it open
  // prevents an end of input, so the program is still waiting when the signal comes. The sleep
  // gives it time to start and read the line. The descriptor is closed only after wait has the
  // status.
  const ProgramRun r = shell(
      "mkfifo typed && { KVELTAR2 -e -k start.key - out < typed & pid=$!; exec 4>typed; echo 'a line' >&4; "
      "sleep 0.3; kill -TERM $pid; wait $pid; echo $?; exec 4>&-; }");
  // The shell reports a death by signal as 128 plus its number: 128 + 15 for TERM.
  EXPECT_EQ(r.screen, "143\n") << r.errors;
  EXPECT_EQ(r.errors.find("KVELTAR2"), std::string::npos) << r.errors;  // the shell may say "Terminated"
  EXPECT_EQ(file("out"), "kept\n");
  // start.key, plain.txt, plain.bin, out and typed: a temporary output left behind would make six.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST_F(CommandForm, MakeKeysRunsTheKeyEntryDialogueAlone) {
  std::vector<std::string> replies = {"n", "h"};
  // One reply for each of the 25 keys of a HIGH set, which the "h" before them selects.
  for (int i = 1; i <= 25; ++i) replies.push_back(std::to_string(i * 7919 + 13));
  RunOptions options;
  options.directory = dir.path();
  options.arguments = {"--make-keys", "made.key"};
  const ProgramRun r = runProgram("KVELTAR2", replies, options);
  EXPECT_EQ(r.status, 0) << r.screen << r.errors;
  EXPECT_NE(r.screen.find(" You have Selected HIGH security"), std::string::npos);
  EXPECT_TRUE(r.screen.ends_with("*** Saved  25  Keys to made.key Successfully\n")) << r.screen;
  EXPECT_EQ(file("made.key"), keyFile());
  // Only the owner may read or write the key file (mode 0600); the mask drops bits beyond the
  // ordinary permissions.
  EXPECT_EQ(fs::status(dir / "made.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CommandForm, EraseNamedFilesGoesOnPastOneThatFails) {
  writeFile(dir / "a", "secret");
  writeFile(dir / "c", "more secret");
  fs::create_symlink("c", dir / "link");
  // link comes before c, so its target still exists when it is refused; c then goes under its own
  // name.
  const ProgramRun r = shell("SKALMOR a missing link c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.errors, "SKALMOR: missing: No such file or directory\nSKALMOR: link: a symbolic link is not erased\n");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "c"));
  // The link now points to nothing, and fs::exists, which follows links, would say false;
  // is_symlink looks at the link itself.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  // "--" ends the options, so what follows is taken as a file name.
  EXPECT_EQ(shell("SKALMOR -- plain.txt").status, 0);
  EXPECT_FALSE(fs::exists(dir / "plain.txt"));
}

TEST_F(CommandForm, CheckEveryFileOneLineEach) {
  const ProgramRun passed = shell("TRELVIK1 --check && TRELVIK2 --check");
  EXPECT_EQ(passed.status, 0) << passed.errors;
  // The first five lines are TRELVIK1's, the last is TRELVIK2's, which checks TRELVIK1 in turn.
  EXPECT_EQ(passed.screen,
            "KVELTAR1.EXE: Appears A-OK\nKVELTAR1.153: Appears A-OK\nKVELTAR2.EXE: Appears A-OK\n"
            "KVELTAR2.153: Appears A-OK\nTRELVIK1.EXE: Appears A-OK\nTRELVIK1.EXE: Appears A-OK\n");
  EXPECT_EQ(passed.errors, "");

  // A copy of the suite with a companion file altered and TRELVIK1 grown.
  const fs::path suite = dir / "suite";
  // The alterations are made in a copy, so the built suite that other tests run stays whole.
  fs::copy(QZ_SUITE_DIR, suite, fs::copy_options::recursive);
  writeFile(suite / "KVELTAR2.153", file("suite/KVELTAR2.153") + "x");
  writeFile(dir / "extra", std::string(128, 'x'));
  // Appending with >> keeps the file's execute permission, so the grown program can still be
  // started. It is called by its path because the bare name would find the unaltered one on the
  // PATH.
  const ProgramRun altered = shell("cat extra >> suite/TRELVIK1 && suite/TRELVIK1 --check");
  // A finding ends with 2, which a script can tell from the 1 of a refused command line.
  EXPECT_EQ(altered.status, 2);
  EXPECT_EQ(altered.screen,
            "KVELTAR1.EXE: Appears A-OK\nKVELTAR1.153: Appears A-OK\nKVELTAR2.EXE: Appears A-OK\n"
            "KVELTAR2.153: HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n"
            "TRELVIK1.EXE: HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n");
  // A file that cannot be read also gives 2, but is reported on standard error with its full path,
  // made canonical here in case the temporary folder is reached through a link.
  fs::remove(suite / "KVELTAR1.153");
  const ProgramRun missing = shell("suite/TRELVIK1 --check");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "TRELVIK1: " + (fs::canonical(suite) / "KVELTAR1.153").string() +
                                ": No such file or directory\n");
}

}  // namespace
}  // namespace qz::testing
