/*
 * Runs the two verifier dialogues in-process against a scripted terminal and a folder of small
 * files, and compares the screen, the exit status and the program started next. A test puts its
 * files in the folder and queues its replies before the run, because the dialogue then goes to its
 * end within one call. runChoice and runSelf turn the exception that marks a program start into
 * that program's name, so a test can compare it as a string. Most files are empty, which leaves
 * the sums at their start values and lets the expected figures be constants; the tables of cases
 * vary one reply, sum or length at a time.
 */
#include "verify/verifier.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "run/error_stop.h"
#include "support/test_env.h"
#include "verify/check_sums.h"

namespace qz {
namespace {

using testing::ProgramStarted;
using testing::TestEnv;

// A test name from a reply: letters and digits kept, anything else as "_".
std::string caseName(std::size_t index, std::string_view text) {
  // The index keeps names unique when different replies reduce to the same characters, and gives
  // an empty reply a name too. With index 14, "  5  " becomes "14___5__"; with index 15, "5.99"
  // becomes "15_5_99".
  std::string name = std::to_string(index) + "_";
  // std::isalnum is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The title and the question are also measured: tests skip their combined length to reach what
// follows the first question, so both must match the screen to the character.
const std::string kTitle1 =
    " Tamper PROOF verification check      TRELVIK1 V1.53\n"
    " \n \n"
    " (1) Verify 'KVELTAR1.EXE' \n"
    " (2) Verify 'KVELTAR1.153' \n"
    " (3) Verify 'KVELTAR2.EXE' \n"
    " (4) Verify 'KVELTAR2.153' \n"
    " (5) Verify 'TRELVIK1.EXE' \n";
const std::string kQuestion = " \n Enter which NUMBER to verify ? ";
const std::string kRunning = " \n{23,0} * * *  R U N N I N G  * * *\n{7,0}";
// As wide as the alert's title line, 55 characters. It has to stand above kAlertBanner, whose
// initializer reads it; constants in one source file are initialized in the order they are
// written.
const std::string kRule(55, '=');
const std::string kAlertBanner = " \n" + kRule + "\nS E C U R I T Y       A L E R T   /   V I O L A T I O N\n" +
                                 kRule + "\n \n";

// The start values as the screen writes them: 153153 * 32768 = 5018517504.
const ExpectedSums kEmpty[4] = {{"KVELTAR1.EXE", 1530000000153.0, 5018517504.0},
                                {"KVELTAR1.153", 1530000000153.0, 5018517504.0},
                                {"KVELTAR2.EXE", 1530000000153.0, 5018517504.0},
                                {"KVELTAR2.153", 1530000000153.0, 5018517504.0}};

// Gives a new array on each call, so a test can alter one entry without touching the others. Entry
// n - 1 belongs to choice n.
std::array<ExpectedSums, 4> emptyFilesExpected() {
  return {kEmpty[0], kEmpty[1], kEmpty[2], kEmpty[3]};
}

// The suite folder's files of the four choices, all empty.
void deliverEmptyFiles(TestEnv& t) {
  // The names on disk have no .EXE, though the screen shows it: KVELTAR1 is reported as
  // KVELTAR1.EXE. TRELVIK1 is for the self check, which reads it through runSelf.
  for (const char* name : {"KVELTAR1", "KVELTAR1.153", "KVELTAR2", "KVELTAR2.153", "TRELVIK1"}) {
    testing::writeFile(t.dir / name, "");
  }
}

// Runs TRELVIK1 to its end; gives the program started, or "" when it ended.
std::string runChoice(TestEnv& t, const std::array<ExpectedSums, 4>& expected, int* status = nullptr) {
  // Only a program start is caught. An ErrorStop passes through to the test, which either expects
  // it or fails by it. When a program is started, status keeps the value the caller gave it.
  try {
    const int s = runChoiceVerifier(t.env, expected);
    if (status) *status = s;
    return "";
  } catch (const ProgramStarted& started) {
    return started.program;
  }
}

// The same wrapper for TRELVIK2, which has one file to check and so takes one pair of sums instead
// of four.
std::string runSelf(TestEnv& t, const ExpectedSums& expected, int* status = nullptr) {
  try {
    const int s = runSelfVerifier(t.env, expected);
    if (status) *status = s;
    return "";
  } catch (const ProgramStarted& started) {
    return started.program;
  }
}

// With no records to add, calculated and expected sums are both the start values. The whole
// transcript is compared, so a changed blank line or space fails here even where the tests that
// search for one line still pass.
TEST(VerifyDialogue, PassedCheckOfAnEmptyFileWholeScreen) {
  TestEnv t;
  deliverEmptyFiles(t);
  t.terminal.replies({"2", "n"});
  EXPECT_EQ(runChoice(t, emptyFilesExpected()), "OBRANDO.EXE");
  const std::string file = " File KVELTAR1.153";
  EXPECT_EQ(t.terminal.transcript(),
            kTitle1 + kQuestion + "2\n" + kRunning + " \n \n" +
                " Checked  0  bytes of file: KVELTAR1.153\n" +
                file + "  Security Check Sum1 Calculated = 1530000000153 \n" +
                file + "  Security Check Sum1 should be  = 1530000000153 \n" +
                file + "  Security Check Sum2 Calculated = 5018517504 \n" +
                file + "  Security Check Sum2 should be  = 5018517504 \n" + " \n" + file +
                " <<< Appears A-OK >>>\n \n \n Wish to Verify other Files (Y or N) ? n\n");
}

// Choice 5 goes on to TRELVIK2, so the folder needs no files here. The count runs from the leading
// space to the line end and includes the space after the closing quote.
TEST(VerifyDialogue, ChoiceLinesAreTwentySevenCharacters) {
  TestEnv t;
  t.terminal.replies({"5"});
  runChoice(t, emptyFilesExpected());
  const std::string& screen = t.terminal.transcript();
  for (int n = 1; n <= 5; ++n) {
    const auto at = screen.find(" (" + std::to_string(n) + ") Verify");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(screen.find('\n', at) - at, 27u) << "choice " << n;
  }
}

struct ChoiceCase {
  const char* reply;
  std::string shown;  // the screen after the first question, up to the next step
};
// GoogleTest finds PrintTo by the namespace of its argument, so it must stay beside the type.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << "reply \"" << c.reply << "\""; }

class VerifyChoiceReplies : public ::testing::TestWithParam<ChoiceCase> {};

// Each reply is followed by 5, which starts TRELVIK2 and ends the dialogue.
TEST_P(VerifyChoiceReplies, RefusedOrOutOfRange) {
  TestEnv t;
  t.terminal.replies({GetParam().reply, "5"});
  EXPECT_EQ(runChoice(t, emptyFilesExpected()), "TRELVIK2.EXE");
  // Starts just after the first question, so the expected text begins with the echo of the reply.
  EXPECT_EQ(t.terminal.since(kTitle1.size() + kQuestion.size()), GetParam().shown);
}

// The range message, the whole question again, and the echo of the 5 that ends the dialogue.
const std::string kRange = " Enter a Number between 1 and 5 \n" + kQuestion + "5\n";

// Fractions are cut, not rounded: 0.9 counts as 0 and is out of range, while 5.99 counts as 5 and
// is taken. A number outside 1 to 5 brings the whole question back, but a reply that is not one
// plain number brings only "? ". Numbers outside -32768 to 32767 show Overflow before that. In the
// last three cases the first reply already ends the dialogue, so the second 5 is never asked for.
INSTANTIATE_TEST_SUITE_P(
    Replies, VerifyChoiceReplies,
    ::testing::Values(ChoiceCase{"0", "0\n" + kRange}, ChoiceCase{"6", "6\n" + kRange},
                      ChoiceCase{"-1", "-1\n" + kRange}, ChoiceCase{"", "\n" + kRange},
                      ChoiceCase{"0.9", "0.9\n" + kRange}, ChoiceCase{"-0.5", "-0.5\n" + kRange},
                      ChoiceCase{"32767", "32767\n" + kRange},
                      ChoiceCase{"abc", "abc\n?Redo from start\n? 5\n"},
                      ChoiceCase{"1,2", "1,2\n?Redo from start\n? 5\n"},
                      ChoiceCase{"4x", "4x\n?Redo from start\n? 5\n"},
                      ChoiceCase{"\"3\"", "\"3\"\n?Redo from start\n? 5\n"},
                      ChoiceCase{"40000", "40000\nOverflow\n?Redo from start\n? 5\n"},
                      ChoiceCase{"-32769", "-32769\nOverflow\n?Redo from start\n? 5\n"},
                      ChoiceCase{"5", "5\n"}, ChoiceCase{"  5  ", "  5  \n"},
                      ChoiceCase{"5.99", "5.99\n"}),
    [](const auto& info) { return caseName(info.index, info.param.reply); });

// An empty reply after a refused one keeps the last number taken: here 0.
TEST(VerifyDialogue, EmptyReplyAfterARefusedOneDrawsTheRangeMessage) {
  TestEnv t;
  // The empty reply answers the short "? " prompt, not the full question. It is taken as a number,
  // so the range message follows instead of another redo.
  t.terminal.replies({"abc", "", "5"});
  EXPECT_EQ(runChoice(t, emptyFilesExpected()), "TRELVIK2.EXE");
  EXPECT_EQ(t.terminal.since(kTitle1.size() + kQuestion.size()),
            "abc\n?Redo from start\n? \n" + kRange);
}

struct FileCase {
  const char* reply;
  const char* fileName;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << "reply \"" << c.reply << "\""; }

class VerifyChosenFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(VerifyChosenFile, ChoiceChecksItsFile) {
  TestEnv t;
  deliverEmptyFiles(t);
  t.terminal.replies({GetParam().reply, "n"});
  EXPECT_EQ(runChoice(t, emptyFilesExpected()), "OBRANDO.EXE");
  // The files and their expected sums are all alike, so the name in this line is what tells the
  // choices apart. The number is printed with a space on each side, which makes the double spaces.
  EXPECT_NE(t.terminal.transcript().find(std::string(" Checked  0  bytes of file: ") +
                                         GetParam().fileName + "\n"),
            std::string::npos);
}

// The last two replies show the cut again on valid choices: 4.9 checks file 4, and " 1.5 " checks
// file 1 with its blanks ignored.
INSTANTIATE_TEST_SUITE_P(Choices, VerifyChosenFile,
                         ::testing::Values(FileCase{"1", "KVELTAR1.EXE"},
                                           FileCase{"2", "KVELTAR1.153"},
                                           FileCase{"3", "KVELTAR2.EXE"},
                                           FileCase{"4", "KVELTAR2.153"},
                                           FileCase{"4.9", "KVELTAR2.153"},
                                           FileCase{" 1.5 ", "KVELTAR1.EXE"}),
                         [](const auto& info) { return caseName(info.index, info.param.reply); });

struct ClosingCase {
  // More than one reply where the first is refused and the question comes again.
  std::vector<std::string> replies;
  const char* next;
};
void PrintTo(const ClosingCase& c, std::ostream* os) {
  *os << "reply \"" << c.replies.front() << "\" starts " << c.next;
}

class VerifyClosingAnswer : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(VerifyClosingAnswer, RestartsOnYOtherwiseTheLauncher) {
  TestEnv t;
  deliverEmptyFiles(t);
  // Answers the first question; the replies of the case then go to the closing one.
  t.terminal.reply("1");
  for (const auto& r : GetParam().replies) t.terminal.reply(r);
  EXPECT_EQ(runChoice(t, emptyFilesExpected()), GetParam().next);
}

// The first character decides, in either case. Leading blanks are dropped from a plain reply but
// kept inside quotes, so "  y" restarts while a quoted " y" goes to the launcher. A comma is
// accepted inside quotes; outside them it makes the reply two values, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, VerifyClosingAnswer,
    ::testing::Values(ClosingCase{{"y"}, "TRELVIK1.EXE"}, ClosingCase{{"Y"}, "TRELVIK1.EXE"},
                      ClosingCase{{"yes"}, "TRELVIK1.EXE"}, ClosingCase{{"  y"}, "TRELVIK1.EXE"},
                      ClosingCase{{"\"yes, please\""}, "TRELVIK1.EXE"},
                      ClosingCase{{"y,n", "y"}, "TRELVIK1.EXE"}, ClosingCase{{"n"}, "OBRANDO.EXE"},
                      ClosingCase{{"N"}, "OBRANDO.EXE"}, ClosingCase{{""}, "OBRANDO.EXE"},
                      ClosingCase{{"x"}, "OBRANDO.EXE"}, ClosingCase{{"\" y\""}, "OBRANDO.EXE"}),
    [](const auto& info) { return caseName(info.index, info.param.replies.front()); });

TEST(VerifyDialogue, RefusedClosingAnswerShowsTheWholeQuestionAgain) {
  TestEnv t;
  deliverEmptyFiles(t);
  t.terminal.replies({"1", "y,n", "n"});
  runChoice(t, emptyFilesExpected());
  const std::string question = " Wish to Verify other Files (Y or N) ? ";
  const std::string& screen = t.terminal.transcript();
  // Unlike the number question, which comes back as a bare "? ", this one is repeated in full.
  const std::string ending = question + "y,n\n?Redo from start\n" + question + "n\n";
  // Stops the test first if the screen is too short; the subtraction below would otherwise wrap
  // round and make substr throw.
  ASSERT_GE(screen.size(), ending.size());
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
}

struct AlertCase {
  // Added to the expected sums, not to the file: the calculated sums stay at the start values.
  double sum1Offset, sum2Offset;
};
void PrintTo(const AlertCase& c, std::ostream* os) {
  *os << "offsets " << c.sum1Offset << ", " << c.sum2Offset;
}

class VerifyAlert : public ::testing::TestWithParam<AlertCase> {};

// Either sum differing raises the alert; the program then ends with status 2.
TEST_P(VerifyAlert, EitherSumDiffering) {
  TestEnv t;
  deliverEmptyFiles(t);
  auto expected = emptyFilesExpected();
  // Entry 2 is KVELTAR2.EXE, the file of choice 3.
  expected[2].sum1 += GetParam().sum1Offset;
  expected[2].sum2 += GetParam().sum2Offset;
  t.terminal.replies({"3"});
  // A value the verifier does not return, so the check below also shows that it returned normally
  // instead of starting a program.
  int status = -1;
  EXPECT_EQ(runChoice(t, expected, &status), "");
  EXPECT_EQ(status, kExitAlert);
  const std::string& screen = t.terminal.transcript();
  const std::string ending = " \n" + kAlertBanner +
                             "KVELTAR2.EXE HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n";
  ASSERT_GE(screen.size(), ending.size());
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
  // The single reply went to the first question. A closing question after the alert would find no
  // reply left and stop with an error.
  EXPECT_TRUE(t.terminal.scriptDone());
}

// The last case moves the sums in opposite directions, to 1530000000152 and 5018550272, so a
// difference either way must count.
INSTANTIATE_TEST_SUITE_P(Sums, VerifyAlert,
                         ::testing::Values(AlertCase{1, 0}, AlertCase{0, 1}, AlertCase{-1, 32768}),
                         [](const auto& info) {
                           // The name tells only which offsets are not zero. Another case with the
                           // same pattern would repeat a name, which GoogleTest refuses, and a
                           // case of two zeros would have an empty one.
                           return std::string(info.param.sum1Offset != 0 ? "Sum1" : "") +
                                  (info.param.sum2Offset != 0 ? "Sum2" : "");
                         });

// File lengths and the bytes reported: whole records, the last one zero-filled.
struct LengthCase {
  std::uintmax_t length;
  // Includes the spaces printed around the number.
  const char* reported;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class VerifyFileLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(VerifyFileLength, ReportsWholeRecords) {
  TestEnv t;
  deliverEmptyFiles(t);
  // Growing a file this way fills it with zero bytes.
  std::filesystem::resize_file(t.dir / "KVELTAR2.153", GetParam().length);
  t.terminal.replies({"4", "n"});
  // The result is left unchecked: the expected sums are those of an empty file, and only the
  // reported length matters here.
  runChoice(t, emptyFilesExpected());
  EXPECT_NE(t.terminal.transcript().find(std::string(" Checked ") + GetParam().reported +
                                         " bytes of file: KVELTAR2.153\n"),
            std::string::npos);
}

// Lengths round up to 128-byte records: 1 gives 128, and 200 gives 2 records or 256. The longest,
// 4194176, is exactly 32767 records.
INSTANTIATE_TEST_SUITE_P(Lengths, VerifyFileLength,
                         ::testing::Values(LengthCase{0, " 0 "}, LengthCase{1, " 128 "},
                                           LengthCase{128, " 128 "}, LengthCase{200, " 256 "},
                                           LengthCase{4194176, " 4194176 "}),
                         [](const auto& info) { return std::to_string(info.param.length) + "_bytes"; });

// A 200-byte file is read as two records, the second one zero-filled.
TEST(VerifyDialogue, TwoHundredBytesAreSummedAsTwoRecords) {
  TestEnv t;
  deliverEmptyFiles(t);
  std::string bytes(200, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testing::writeFile(t.dir / "KVELTAR1", bytes);
  // The file as the verifier should see it: 200 bytes of data and 56 zeros. The expected sums are
  // worked out from this buffer, so the check passes only if the program fills its last record in
  // the same way.
  std::vector<std::uint8_t> records(256, 0);
  std::copy(bytes.begin(), bytes.end(), records.begin());
  CheckSums sums;
  addRecords(sums, records);
  auto expected = emptyFilesExpected();
  expected[0] = {"KVELTAR1.EXE", sums.sum1, sums.sum2};
  t.terminal.replies({"1", "n"});
  EXPECT_EQ(runChoice(t, expected), "OBRANDO.EXE");
  EXPECT_NE(t.terminal.transcript().find(" Checked  256  bytes of file: KVELTAR1.EXE\n"),
            std::string::npos);
  EXPECT_NE(t.terminal.transcript().find(" File KVELTAR1.EXE <<< Appears A-OK >>>\n"),
            std::string::npos);
}

struct StopCase {
  // When false, no file is made and the length is not used.
  bool present;
  std::uintmax_t length;
  const char* message;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.message; }

class VerifyStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(VerifyStop, MissingOrTooLongFileStopsBeforeTheBanner) {
  TestEnv t;
  if (GetParam().present) {
    testing::writeFile(t.dir / "KVELTAR1", "");
    std::filesystem::resize_file(t.dir / "KVELTAR1", GetParam().length);
  }
  t.terminal.replies({"1"});
  try {
    runChoice(t, emptyFilesExpected());
    // Reached when the verifier returns and also when it starts a program, since runChoice returns
    // in both cases.
    FAIL() << "no stop";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), GetParam().message);
  }
  // The file is found and measured before the running banner is drawn, so a stop leaves the banner
  // off the screen.
  EXPECT_EQ(t.terminal.transcript().find("R U N N I N G"), std::string::npos);
}

// 4194177 is one byte more than 32767 records hold and would need a 32768th.
INSTANTIATE_TEST_SUITE_P(Stops, VerifyStop,
                         ::testing::Values(StopCase{false, 0, "File not found"},
                                           StopCase{true, 4194177, "Overflow"},
                                           StopCase{true, 1u << 30, "Overflow"}),
                         [](const auto& info) { return caseName(info.index, info.param.message); });

TEST(VerifyDialogue, EndOfInputStopsTheQuestion) {
  TestEnv t;
  // 7 is out of range, so the question is asked again with no reply left to give.
  t.terminal.replies({"7"});
  EXPECT_THROW(runChoice(t, emptyFilesExpected()), ErrorStop);
}

const std::string kTitle2 =
    " Tamper Proof check of Anti-tamper system    TRELVIK2 V1.53\n"
    " \n \n"
    " (5) Verify 'TRELVIK1.EXE'\n"
    " \n \n";

TEST(VerifySelfCheck, PassedCheckWholeScreenThenTheLauncher) {
  TestEnv t;
  deliverEmptyFiles(t);
  // The pause takes any text it can read as one value and goes on to the launcher whatever it
  // says.
  t.terminal.replies({"anything"});
  EXPECT_EQ(runSelf(t, {"TRELVIK1.EXE", 1530000000153.0, 5018517504.0}), "OBRANDO.EXE");
  const std::string file = " File TRELVIK1.EXE";
  EXPECT_EQ(t.terminal.transcript(),
            kTitle2 + kRunning + " \n \n \n" + " Checked  0  bytes of file: TRELVIK1.EXE\n" +
                file + "  Security Check Sum1 Calculated = 1530000000153 \n" +
                file + "  Security Check Sum1 should be  = 1530000000153 \n" +
                file + "  Security Check Sum2 Calculated = 5018517504 \n" +
                file + "  Security Check Sum2 should be  = 5018517504 \n" + " \n" + file +
                " <<< Appears A-OK >>>\n \n \n \n <PAUSE> Press ENTER to Continue ? anything\n");
}

TEST(VerifySelfCheck, PauseRefusesACommaAndAsksAgain) {
  TestEnv t;
  deliverEmptyFiles(t);
  // The comma is refused as at the closing question, and the empty reply then counts as pressing
  // ENTER.
  t.terminal.replies({"a,b", ""});
  EXPECT_EQ(runSelf(t, {"TRELVIK1.EXE", 1530000000153.0, 5018517504.0}), "OBRANDO.EXE");
  const std::string pause = " <PAUSE> Press ENTER to Continue ? ";
  const std::string& screen = t.terminal.transcript();
  const std::string ending = pause + "a,b\n?Redo from start\n" + pause + "\n";
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
}

TEST(VerifySelfCheck, AlertEndsWithoutAQuestion) {
  TestEnv t;
  deliverEmptyFiles(t);
  // Must come after deliverEmptyFiles, which would empty the file again. The one byte makes a
  // whole record, reported as 128 bytes, while the expected sums remain those of an empty file. No
  // replies are queued, so a pause after the alert would stop with an error and fail the test.
  testing::writeFile(t.dir / "TRELVIK1", "x");
  int status = -1;
  EXPECT_EQ(runSelf(t, {"TRELVIK1.EXE", 1530000000153.0, 5018517504.0}, &status), "");
  EXPECT_EQ(status, kExitAlert);
  const std::string& screen = t.terminal.transcript();
  const std::string ending =
      " \n" + kAlertBanner + "TRELVIK1.EXE HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n";
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
  EXPECT_NE(screen.find(" Checked  128  bytes of file: TRELVIK1.EXE\n"), std::string::npos);
}

}  // namespace
}  // namespace qz
