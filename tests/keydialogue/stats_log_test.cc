/*
 * Checks the statistics log at two levels. The layout tests hand keys, counts, an optional
 * debugging section and a fixed time to statisticsLogLines, join the lines and compare the text,
 * so they need no files or terminal. The dialogue tests queue replies on a TestEnv's terminal, run
 * statisticsLog through a Dialogue, then look at the transcript, the files in the test's directory
 * or the printer's text. The replies have to be queued before statisticsLog is called. The
 * debugging section has tests of its own for its zones and percentages.
 */
#include "keydialogue/stats_log.h"

#include <gtest/gtest.h>

#include "bincipher/program_texts.h"
#include "support/test_env.h"
#include "support/text_lines.h"
#include "textcipher/program_texts.h"

namespace qz {
namespace {

using testing::joined;
using testing::TestEnv;

// Month, day, year, then the time, as the stamp 12-22-2026 10:30:00 shows. Being fixed, it lets
// the whole log be compared as one exact string.
const DateTime kNow{12, 22, 2026, 10, 30, 0};

// Builds the rows expected for keys that were never used. The key number ends in column 7 and the
// count in column 18, so the padding shrinks by one space from key 10 on. Only numbers of one or
// two digits come out aligned.
std::string keyLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    out += std::string(i < 10 ? "      " : "     ") + std::to_string(i) + "          0 \n";
  }
  return out;
}

TEST(StatisticsLog, RunOfEmptyLines) {
  KeySet keys;  // 7 and 17
  UseCounts counts;
  // The two tables treat zeros differently: a key with no uses still gets its row, but a character
  // that never occurred gets none, so the character table here has only its heading.
  const std::string expected =
      " \n"
      " <<<<< KVELTAR2 Statistics for Keys Used >>>>>\n"
      " \n"
      " \n"
      " Date and Time Stamp        = 12-22-2026 10:30:00\n"
      " Keys Setup (B) size        =  7 \n"
      " Keys Setup (C) size        =  17 \n"
      " Total Characters processed =  0 \n"
      " \n"
      " ----- Key Utilitization/Balance -----\n"
      " \n"
      " \n"
      " * For Key Group (B)\n"
      " \n"
      "    KEY      Count\n" +
      keyLines(1, 7) +
      " \n"
      " \n"
      " * For Key Group (C)\n"
      " \n"
      "    KEY      Count\n" +
      keyLines(1, 17) +
      " \n"
      " \n"
      " * Output Character Set Statistics:\n"
      " \n"
      "    CHR$    Char     Count\n"
      "    Num     ----     Occur\n"
      " \n"
      " *** END of STATISTICAL LOG ***\n";
  EXPECT_EQ(joined(statisticsLogLines(kTextLog, keys, counts, {}, kNow)), expected);
}

// The debugging section, when the program gives one, stands before the end.
TEST(StatisticsLog, CountsCharactersAndPlacesTheDebugSection) {
  KeySet keys;
  keys.nB = 2;
  keys.nC = 1;
  UseCounts counts;
  // The total expected below is 2 + 1 = 3, the uses of the B keys within nB.
  counts.b[1] = 2;
  counts.b[2] = 1;
  counts.b[3] = 500;  // beyond nB: neither listed nor counted
  counts.c[1] = 3;
  counts.output['A'] = 2;
  counts.output[7] = 1;
  counts.output[200] = 40000;  // beyond 16 bits: shown as it is
  const std::vector<std::string> section = {" ", " * Debuging Statistics", " "};
  const auto lines = statisticsLogLines(kTextLog, keys, counts, section, kNow);
  const std::string text = joined(lines);

  EXPECT_NE(text.find(" Total Characters processed =  3 \n"), std::string::npos);
  // The blank line right after key 2 is part of the match: a row for key 3 would break it.
  EXPECT_NE(text.find("    KEY      Count\n      1          2 \n      2          1 \n \n"),
            std::string::npos);
  // Codes 7 and 200 have the Char column left blank, while 65 shows its A. The counts still end in
  // the same column, so the missing character must be replaced by a space.
  EXPECT_NE(text.find("    Num     ----     Occur\n"
                      "       7                 1 \n"
                      "      65      A          2 \n"
                      "     200             40000 \n"
                      " \n"),
            std::string::npos);
  // The blank line closing the character table comes first, then the section's three lines
  // unchanged, then the end line. The section brings its own blank lines.
  EXPECT_NE(text.find("     200             40000 \n"
                      " \n"
                      " \n * Debuging Statistics\n \n"
                      " *** END of STATISTICAL LOG ***\n"),
            std::string::npos)
      << text;
}

// Counts of any size: the total is the exact sum (beyond what single
// precision holds), and a count wider than its field widens the line.
TEST(StatisticsLog, WideCountsAreShownWhole) {
  KeySet keys;
  keys.nB = 3;
  keys.nC = 1;
  UseCounts counts;
  counts.b[1] = 16777216;  // 2^24: the next whole number is not a float
  counts.b[2] = 1;
  counts.b[3] = 12345678901;
  // Differs from the sum of the B counts on purpose: the total of 12362456118 is 16777216 + 1 +
  // 12345678901, which shows that neither the C counts nor the output counts enter it.
  counts.c[1] = 98765432109;
  counts.output[' '] = 123456789012;
  const std::string text = joined(statisticsLogLines(kBinaryLog, keys, counts, {}, kNow));
  EXPECT_NE(text.find(" Total Characters processed =  12362456118 \n"), std::string::npos) << text;
  // The count field is 7 wide after 4 spaces. The 8 digits of 16777216 already overflow it, so
  // they start right after those spaces and push the line's end to the right, with no digit cut.
  EXPECT_NE(text.find("    KEY      Count\n"
                      "      1    16777216 \n"
                      "      2          1 \n"
                      "      3    12345678901 \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    KEY      Count\n      1    98765432109 \n"), std::string::npos) << text;
  // The character of code 32 is itself a space, so it is one of the blanks between the number and
  // the count.
  EXPECT_NE(text.find("      32           123456789012 \n"), std::string::npos) << text;
}

TEST(StatisticsLog, BinaryProgramDifferences) {
  KeySet keys;
  UseCounts counts;
  const auto lines = statisticsLogLines(kBinaryLog, keys, counts, {}, kNow);
  EXPECT_EQ(lines[1], " <<<<< KVELTAR1 Statistics for Keys Used >>>>>");
  EXPECT_EQ(kBinaryLog.defaultName, "MORVATH1.LOG");
}

TEST(StatisticsLog, ToTheScreen) {
  TestEnv t;
  t.terminal.reply("CON:");
  Dialogue dialogue(t.env, kTextDialogue);
  KeySet keys;
  UseCounts counts;
  // An empty RunFiles names no file of the run, so no reply can be refused here.
  statisticsLog(dialogue, kTextLog, keys, counts, {}, RunFiles{});
  const std::string& s = t.terminal.transcript();
  // Lines shown on the screen end in \n alone, while those written to a file or the printer end in
  // \r\n.
  EXPECT_NE(s.find("Enter Log File Name: ? CON:\n \n <<<<< KVELTAR2 Statistics for Keys Used >>>>>\n"),
            std::string::npos)
      << s;
  EXPECT_TRUE(s.ends_with(" *** END of STATISTICAL LOG ***\n *** Saved Stat Log file to CON: ***\n"));
  EXPECT_FALSE(std::filesystem::exists(t.dir / "CON:"));
}

struct LogDialogueCase {
  const char* reply;
  const char* written;  // file name, or "" for the printer
  const char* shown;
};

// The reply, so that the cases' names stay the same from one build to the next.
void PrintTo(const LogDialogueCase& c, std::ostream* os) { *os << "reply '" << c.reply << "'"; }

class LogDialogue : public ::testing::TestWithParam<LogDialogueCase> {};

TEST_P(LogDialogue, NamesTheLogAndConfirms) {
  TestEnv t;
  t.terminal.reply(GetParam().reply);
  Dialogue dialogue(t.env, kTextDialogue);
  KeySet keys;
  UseCounts counts;
  statisticsLog(dialogue, kTextLog, keys, counts, {}, RunFiles{});
  // The whole transcript is compared, so this also proves that a log sent to a file or the printer
  // is not shown on the screen as well.
  EXPECT_EQ(t.terminal.transcript(),
            "Enter Stat Log File Name or 'LPT1:' or default of blank\n"
            "Enter Log File Name: ? " + std::string(GetParam().reply) + "\n" +
                " *** Saved Stat Log file to " + GetParam().shown + " ***\n");
  const std::string log = std::string(GetParam().written).empty()
                              ? t.printed()
                              : testing::readFile(t.dir / GetParam().written);
  // 51 is the length of the first two lines with their line ends: 3 + 48 characters.
  EXPECT_EQ(log.substr(0, 51), " \r\n <<<<< KVELTAR2 Statistics for Keys Used >>>>>\r\n");
  EXPECT_TRUE(log.ends_with(" *** END of STATISTICAL LOG ***\r\n"));
}

// A log never replaces one of the run's files (its input, its output, the key
// file it loaded or saved): the name is refused and asked again. The printer
// is only added to, and refused only when the printer file is the input.
TEST(StatisticsLog, TheRunsOwnFilesAreAskedAgain) {
  struct Case {
    std::string reply;
    std::string file;  // the file that must stay as it was
  };
  for (const Case& c : {Case{"in.txt", "in.txt"}, Case{"out.txt", "out.txt"},
                        Case{"loaded.key", "loaded.key"}, Case{"saved.key", "saved.key"},
                        Case{"link-to-in", "in.txt"}, Case{"", "MORVATH2.LOG"},
                        Case{"LPT1:", "printer.out"}}) {
    TestEnv t;
    // Each file holds its own name as its contents, so the check after the run can compare a file
    // with its name to see that it was not touched.
    for (const std::string name : {"in.txt", "out.txt", "loaded.key", "saved.key", "printer.out"}) {
      testing::writeFile(t.dir / name, name);
    }
    std::filesystem::create_symlink("in.txt", t.dir / "link-to-in");
    if (c.file == "MORVATH2.LOG") testing::writeFile(t.dir / c.file, c.file);
    // The default name and the printer are refused only if they belong to the run, so in those two
    // cases the file itself is made the input.
    const std::string input = c.file == "MORVATH2.LOG" || c.file == "printer.out" ? c.file : "in.txt";
    RunFiles run{t.files.identify(input), t.files.identify("out.txt"),
                 t.files.identify("loaded.key"), t.files.identify("saved.key")};
    // The second reply is used up only if the first is refused. The transcript then shows the
    // short prompt again, without the line that explains the choices.
    t.terminal.replies({c.reply, "ok.log"});
    Dialogue dialogue(t.env, kTextDialogue);
    KeySet keys;
    UseCounts counts;
    statisticsLog(dialogue, kTextLog, keys, counts, {}, run);
    EXPECT_EQ(t.terminal.transcript(),
              "Enter Stat Log File Name or 'LPT1:' or default of blank\n"
              "Enter Log File Name: ? " + c.reply + "\n"
              " *** That is this run's Input or Output file: enter another name\n"
              "Enter Log File Name: ? ok.log\n"
              " *** Saved Stat Log file to ok.log ***\n")
        << c.reply;
    // For the link this reads in.txt, the link's target, which a log written through the link
    // would have replaced.
    EXPECT_EQ(testing::readFile(t.dir / c.file), c.file) << c.reply;
    EXPECT_TRUE(testing::readFile(t.dir / "ok.log").ends_with(" *** END of STATISTICAL LOG ***\r\n"));
  }
  // Printing the log beside a printed output is no loss.
  TestEnv t;
  testing::writeFile(t.dir / "printer.out", "printed output\r\n");
  t.terminal.reply("LPT1:");
  Dialogue dialogue(t.env, kTextDialogue);
  KeySet keys;
  UseCounts counts;
  statisticsLog(dialogue, kTextLog, keys, counts, {},
                RunFiles{std::nullopt, t.files.identify("LPT1:"), std::nullopt, std::nullopt, true});
  // The earlier text must still come first, with the log added after it.
  EXPECT_TRUE(t.printed().starts_with("printed output\r\n \r\n <<<<< KVELTAR2 Statistics"));
}

// An empty reply and a quoted one that begins with a space both end at the default name. For the
// printer, the empty second field makes the test read the printed text instead of a file.
INSTANTIATE_TEST_SUITE_P(Names, LogDialogue,
                         ::testing::Values(LogDialogueCase{"", "MORVATH2.LOG", "MORVATH2.LOG"},
                                           LogDialogueCase{"\" mine\"", "MORVATH2.LOG",
                                                           "MORVATH2.LOG"},
                                           LogDialogueCase{"run.log", "run.log", "run.log"},
                                           LogDialogueCase{"LPT1:", "", "LPT1:"}));

// The statistics log's debugging section: the counts in print zones, their
// shares of the transpositions.
TEST(DebugSection, CountsInPrintZonesWithTheirShares) {
  // Zone fill: " Transposition count:  3 " is 25 characters, filled to 28.
  EXPECT_EQ(joined(debugSectionLines(DebugCounters{3, 1, 2})),
            " \n * Debuging Statistics\n \n \n"
            " Transposition count:  3     100%\n"
            "      coincidences T1  1     33.33333 %\n"
            "      coincidences T2  2     66.66666 %\n"
            " \n \n");
}

// With a count of zero the shares come out as 0, not as the result of a division by zero, and the
// first line still says 100%.
TEST(DebugSection, NothingTransposed) {
  EXPECT_EQ(joined(debugSectionLines(DebugCounters{})),
            " \n * Debuging Statistics\n \n \n"
            " Transposition count:  0     100%\n"
            "      coincidences T1  0     0 %\n"
            "      coincidences T2  0     0 %\n"
            " \n \n");
}

}  // namespace
}  // namespace qz
