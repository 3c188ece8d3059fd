/*
 * Runs the whole text program against a scripted keyboard and a folder of test files, then checks
 * the screen transcript, the files left behind and how the run ended. A test first writes its
 * input files, then queues the replies in the exact order in which the program asks, since a reply
 * is matched to a question by position alone. A script that runs out makes the next question stop
 * the run with "Input past end", which several tests use on purpose to halt at a chosen question.
 * Enciphering and deciphering go through separate runs that start from the same typed keys, with
 * the enciphered text carried from one to the other. The later tests cover file replacement,
 * refused names and the wiping of key material.
 */
#include "textcipher/text_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "posix/disk_files.h"
#include "run/error_stop.h"
#include "support/failing_sync.h"
#include "support/test_env.h"

namespace qz {
namespace {

using testing::TestEnv;
using testing::readFile;
using testing::writeFile;

// This exact text also opens the screen title, so a change of the program's version line breaks
// most of the transcript comparisons below.
const std::string kBanner = "Q Z   C o m p u t e r   S e c u r i t y    V1.53 KVELTAR2";
// The title without a clear screen: a rule of 78 dots sets it off from what came before.
const std::string kTitle = "\n" + std::string(78, '.') + "\n\n" + kBanner + "\n\n\n";
// The title when the screen can be cleared: the transcript writes screen controls in braces, so
// {CLS} takes the place of the blank line and the dotted rule.
const std::string kTitleCls = "{CLS}" + kBanner + "\n\n\n";

// Twenty-five distinct keys, all multiples of 1000003, so that a transcript shows which key went
// to which question: the ninth is 9000027. The largest, 25000075, is well inside the permitted
// range of 1 to 2,147,483,646.
std::vector<std::string> highKeys() {
  std::vector<std::string> keys;
  for (int i = 1; i <= 25; ++i) keys.push_back(std::to_string(i * 1000003));
  return keys;
}

// Start-up replies up to the key set: no clear screen, no colour, no help, no
// debugging statistics, keys typed at HIGH.
void startUp(TestEnv& t, bool debug = false) {
  // The sixth reply is not a "no": it answers the (N or A) question and picks numeric keys. The
  // fifth declines loading keys from a file, without which the key type and level would not be
  // asked.
  t.terminal.replies({"n", "n", "n", debug ? "y" : "n", "n", "n", "h"});
  for (const auto& k : highKeys()) t.terminal.reply(k);
}

// Goes through the free function, so the program object is gone when it returns. The tests of the
// final wipe build a TextProgram themselves instead, to look into it afterwards.
int run(TestEnv& t) { return runTextProgram(t.env); }

// Ends each line, the last included, with CR LF, as the program writes its files. An empty list
// gives an empty string, and an empty element gives a bare line end.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Compares the complete transcript of one plain run, so any added, lost or moved blank line in the
// dialogue fails here. The other tests look only at the parts that they concern.
TEST(TextProgram, MainPathScreen) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"hello"}));
  startUp(t);
  t.terminal.replies({"enc.txt", "plain.txt", "e", "n", "n"});
  ASSERT_EQ(run(t), 0);

  // The 25 typed keys are shared out in order: the first is A(1), the next 7 are B, the last 17
  // are C, and 1 + 7 + 17 = 25.
  std::string keys =
      "\n You have Selected HIGH security\n\n"
      " You must enter  25  key numbers between 1 and 2,147,483,646\n"
      " A(1) ? ? 1000003\n\n";
  // B(j) is typed key j + 1, because A took the first: B(1) shows 2000006 and B(7) shows 8000024.
  for (int j = 1; j <= 7; ++j) {
    keys += " B( " + std::to_string(j) + " ) ? " + std::to_string((j + 1) * 1000003) + "\n";
  }
  // The title is shown again between the B and the C questions.
  keys += kTitle;
  // C(j) is typed key j + 8, after one A and seven B: C(1) shows 9000027 and C(17) shows 25000075.
  for (int j = 1; j <= 17; ++j) {
    keys += " C( " + std::to_string(j) + " ) ? " + std::to_string((j + 8) * 1000003) + "\n";
  }
  // Without colour the six start lines are identical; with colour each carries its own colour
  // code, as the next test expects.
  std::string startLines;
  for (int i = 0; i < 6; ++i) startLines += "K V E L T A R 2 ......Textual SuperEncipherment......\n";

  // Each scripted reply appears in the transcript after its question with a line end, as a typed
  // line would. Adjacent literals are joined before the + operators apply, so a missing + between
  // a literal and a variable does not compile.
  const std::string expected =
      kBanner + "\n\n\n" +
      "\n\nDoes your Terminal Support IBM Clear (CLS) screen (Y or N) ? n\n"
      "\n\nDo you have COLOR installed on your PC (Y or N) ? n\n"
      "\n\nDo you wish some instructions/Help (Y or N) ? n\n"
      "\n\nDebug Statistics will slow down program execution\n"
      "Do You Wish Debuging Statistics (Y or N) ? n\n"
      "\n\nDo You Wish to Load KEYS from a FILE (Y or N) ? n\n" +
      kTitle + startLines + "\n\n\n\n\n" +
      " Enter the type of KEY desired\n"
      "    Numeric; Number Only key N\n"
      "    Alphabetic; alphanumeric A\n"
      " (N or A) ? n\n" +
      kTitle +
      " There are two(2) levels of Security HIGH and LOW\n"
      " Enter H for HIGH or L for LOW (H or L) ? h\n" +
      keys + kTitle +
      "\nPossible Output files:\n"
      "  'A:FILE.EXT'  'B:FILE.EXT'  'LPT1:'  'CON:'  'CAS1:'\n"
      "   for FILES the input and Output must be different\n"
      "\n"
      "Enter Output file name (Full name): ? enc.txt\n"
      "\n\nPossible Input files:\n"
      "  'A:FILE.EXT'  'B:FILE.EXT'  'C:FILE.EXT'  'CON:'  'CAS1:'\n"
      "\n"
      "Enter Input FILE (full name): ? plain.txt\n"
      "\n\nEncode or Decode (E or D) ? e\n" +
      kTitle + "{23,0} * * * R U N N I N G * * *\n{7,0}\n\n" +
      "\n"
      "Wish to Save newly Computed KEYS to a FILE (Y or N) ? n\n"
      "Wish to Save Log Statistics for keys used (Y or N) ? n\n";
  EXPECT_EQ(t.terminal.transcript(), expected);

  const std::string enc = readFile(t.dir / "enc.txt");
  // The header line is 42 characters and CR LF, 44 bytes in all. It carries a date and time, so
  // this holds because the test environment gives the run a fixed clock.
  EXPECT_EQ(enc.substr(0, 44), "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n");
  // A line keeps its length when enciphered: "hello" takes 5 bytes and its line end 2. The sizes
  // checked in later tests rest on the same sum.
  EXPECT_EQ(enc.size(), 44u + 7u);
}

// Answers yes to both the clear screen and the colour question, and runs from keyboard to screen
// with the end mark as the first typed line, so no text comes between the checked controls.
TEST(TextProgram, ColoursAndClearScreen) {
  TestEnv t;
  t.terminal.replies({"y", "y", "n", "n", "n", "n", "h"});
  for (const auto& k : highKeys()) t.terminal.reply(k);
  t.terminal.replies({"con:", "con:", "e", "//END", "n", "n"});
  ASSERT_EQ(run(t), 0);
  const std::string& s = t.terminal.transcript();
  // The colour takes effect right after the answer, and the title is repeated in it before the
  // next question.
  EXPECT_NE(s.find("PC (Y or N) ? y\n{15,9,1}" + kTitleCls + "\n\nDo you wish"), std::string::npos);
  std::string coloured;
  // The first number of the colour code rises by one per start line, from 10 to 15, which gives
  // the six lines.
  for (int c = 10; c <= 15; ++c) {
    coloured += "{" + std::to_string(c) + ",9,1}K V E L T A R 2 ......Textual SuperEncipherment......\n";
  }
  EXPECT_NE(s.find(kTitleCls + coloured + "{15,9,1}\n\n\n\n\n Enter the type"), std::string::npos);
  // The choice letter alone is highlighted; the normal colour must be set again straight after it,
  // or the rest of the menu would keep the highlight.
  EXPECT_NE(s.find("    Numeric; Number Only key {13,0,0}N{15,9,1}\n"
                   "    Alphabetic; alphanumeric {13,0,0}A{15,9,1}\n"),
            std::string::npos);
  // With a clear screen the running message follows the title directly, with no cursor move such
  // as the {23,0} of the plain run. The normal colour is back before the console instructions.
  EXPECT_NE(s.find(kTitleCls + "{20,0,0} * * * R U N N I N G * * *\n{15,9,1}\n"
                               "--> Terminate Console Input with use '//END'\n\n//END\n\n"),
            std::string::npos);
  // A run that used colour ends by setting plain colours and clearing the screen, after the last
  // answer.
  EXPECT_TRUE(s.ends_with("used (Y or N) ? n\n{7,0,0}{CLS}"));
}

// Four replies go to the first question. Empty, blank and "x" are refused and "yes" is taken by
// its first letter. The later replies mix upper and lower case, for the choices, for CON: and for
// the end mark "//end".
TEST(TextProgram, TwoChoiceRefusals) {
  TestEnv t;
  t.terminal.replies({"", "   ", "x", "yes"});
  t.terminal.replies({"N", "n", "n", "n", "n", "h"});
  for (const auto& k : highKeys()) t.terminal.reply(k);
  t.terminal.replies({"CON:", "CON:", "E", "//end", "N", "N"});
  ASSERT_EQ(run(t), 0);
  // The full error line follows the empty reply and the "x"; after the three blanks only the
  // choices are repeated. The blanks themselves are visible before the line end, as the transcript
  // keeps a reply as it was typed.
  EXPECT_NE(t.terminal.transcript().find(
                "screen (Y or N) ? \n"
                "    ERROR: Re-enter as follows:  (Y or N) ?    \n"
                " (Y or N) ? x\n"
                "    ERROR: Re-enter as follows:  (Y or N) ? yes\n\n\nDo you have"),
            std::string::npos)
      << t.terminal.transcript();
}

// A documentation file of `lines` numbered lines in the suite folder.
void documentation(TestEnv& t, int lines) {
  std::vector<std::string> text;
  for (int i = 1; i <= lines; ++i) text.push_back("doc line " + std::to_string(i));
  writeFile(t.dir / "KVELTAR2.DOC", crlf(text));
}

// Both ends are included, and a range whose start is past its end gives an empty string. The text
// must match what documentation() writes.
std::string docLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "doc line " + std::to_string(i) + "\n";
  return out;
}

// Asked after a full page of 18 documentation lines, even if no line follows.
const std::string kMore = "=======================\nWish More Documentation ( N or <CR> ) ? ";
const std::string kPause = "\n\n <PAUSE> Press Enter to Continue \n";

// Twenty lines make one page of 18 and one of 2. "Y" is refused here, unlike at the other
// questions: only N or a bare Enter counts. The two empty replies turn the page and then leave the
// pause.
TEST(TextProgram, PagerPagesUntilTheEnd) {
  TestEnv t;
  documentation(t, 20);
  t.terminal.replies({"n", "n", "y", "Y", "", ""});
  t.terminal.replies({"n"});
  EXPECT_THROW(run(t), ErrorStop);  // the script ends at the next question
  // The second page is short, so it goes straight to the pause without asking for more.
  const std::string expected =
      "Do you wish some instructions/Help (Y or N) ? y\n" + kTitle + docLines(1, 18) + kMore +
      "Y\n    ERROR: Re-enter as follows:  ( N or <CR> ) ? \n" + kTitle + docLines(19, 20) +
      kPause + kTitle + "\n\nDebug Statistics";
  EXPECT_NE(t.terminal.transcript().find(expected), std::string::npos) << t.terminal.transcript();
}

// The two other ways out of the pager. "no" counts as N and leaves at once, with no pause.
TEST(TextProgram, PagerEndsOnNAndOnAFullLastPage) {
  {
    TestEnv t;
    documentation(t, 40);
    t.terminal.replies({"n", "n", "y", "no"});
    EXPECT_THROW(run(t), ErrorStop);
    EXPECT_NE(t.terminal.transcript().find(docLines(1, 18) + kMore + "no\n" + kTitle +
                                           "\n\nDebug Statistics"),
              std::string::npos);
  }
  {
    TestEnv t;
    // Exactly one full page: the pager cannot tell that the text is over, asks, and then shows an
    // empty page under the title before the pause. That takes two empty replies, one for the
    // question and one for the pause.
    documentation(t, 18);
    t.terminal.replies({"n", "n", "y", "", ""});
    EXPECT_THROW(run(t), ErrorStop);
    EXPECT_NE(t.terminal.transcript().find(docLines(1, 18) + kMore + "\n" + kTitle + kPause +
                                           kTitle + "\n\nDebug Statistics"),
              std::string::npos);
  }
}

// Asking for help without the documentation file ends the whole run; it does not go on to the next
// question.
TEST(TextProgram, MissingDocumentationStops) {
  TestEnv t;
  t.terminal.replies({"n", "n", "y"});
  try {
    run(t);
    FAIL();
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "File not found");
  }
}

// Two replies answer the first two questions, so the help question finds the script at its end.
// The tests that expect an ErrorStop from a short script rely on this behaviour.
TEST(TextProgram, EndOfKeyboardInputStops) {
  TestEnv t;
  t.terminal.replies({"n", "n"});
  try {
    run(t);
    FAIL();
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
}

// Enciphers the lines into enc.txt and deciphers them into dec.txt, each in a
// run of its own from the same typed keys.
std::string roundTrip(const std::string& plain, std::string* cipher = nullptr) {
  std::string enc;
  {
    // The inner block ends this environment before the deciphering one is made; only the
    // enciphered bytes in enc pass between them.
    TestEnv t;
    writeFile(t.dir / "plain.txt", plain);
    startUp(t);
    t.terminal.replies({"enc.txt", "plain.txt", "e", "n", "n"});
    EXPECT_EQ(run(t), 0);
    enc = readFile(t.dir / "enc.txt");
  }
  if (cipher != nullptr) *cipher = enc;
  TestEnv t;
  writeFile(t.dir / "enc.txt", enc);
  startUp(t);
  t.terminal.replies({"dec.txt", "enc.txt", "d", "n", "n"});
  EXPECT_EQ(run(t), 0);
  // Deciphering shows the header of its input on the screen, so this also proves that the second
  // run really read the file made by the first.
  EXPECT_NE(t.terminal.transcript().find(
                "File Header: V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\n\n"),
            std::string::npos);
  return readFile(t.dir / "dec.txt");
}

// The lines cover the awkward cases: an empty line, blanks at both ends, commas, one character,
// the longest line of 255, and punctuation.
TEST(TextProgram, FilesDecipherBackLineByLine) {
  const std::string lines = crlf({"The first line.", "", "  blanks and, commas  ", "x",
                                  std::string(255, 'q'), "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./"});
  std::string cipher;
  EXPECT_EQ(roundTrip(lines, &cipher), lines);
  // Each line keeps its length and its line end, so the enciphered file is longer by the 44 header
  // bytes alone.
  EXPECT_EQ(cipher.size(), 44 + lines.size());
}

TEST(TextProgram, ReadingRulesOfTextFiles) {
  // Lone line feeds end lines, NUL bytes vanish, long lines come in pieces.
  using namespace std::string_literals;
  // The s suffix is needed: an ordinary literal converted to a string would end at the NUL, and
  // the text after it would be lost.
  const std::string plain = "unix line\nwith\0nul\r\n"s + std::string(300, 'w') + "\r\nlast";
  const std::string back = roundTrip(plain);
  // The 300 characters come back as lines of 255 and 45, and the last line gains the line end that
  // it did not have. Such files decipher to the lines as they were read, not to their original
  // bytes.
  EXPECT_EQ(back, crlf({"unix line", "withnul", std::string(255, 'w'), std::string(45, 'w'), "last"}));
}

// Of the three headers, the first is one character short of the program's name, the second is
// unrelated, and the third differs in the last character of the name.
TEST(TextProgram, HeaderCheckFailureEndsAtOnce) {
  for (const std::string first : {"V1.53 KVELTAR", "Some other text", "V1.53 KVELTAR1 ENCODED"}) {
    TestEnv t;
    // Colour is switched on here so that the closing colour reset would show if it were sent. The
    // transcript must end with the refused header instead, as this ending skips the normal close.
    t.terminal.replies({"n", "y", "n", "n", "n", "n", "h"});
    for (const auto& k : highKeys()) t.terminal.reply(k);
    writeFile(t.dir / "enc.txt", first + "\r\nrest\r\n");
    writeFile(t.dir / "out.txt", "old contents");
    t.terminal.replies({"out.txt", "enc.txt", "d", "n", "n"});
    try {
      run(t);
      FAIL();
    } catch (const ProgramEnd& end) {
      // The refusal arrives as a ProgramEnd with status 1, not as a return value of run() nor as
      // an ErrorStop.
      EXPECT_EQ(end.status(), 1);
    }
    EXPECT_TRUE(t.terminal.transcript().ends_with(
        "Encode or Decode (E or D) ? d\n"
        "* * * File was never Encoded by V1.53 KVELTAR2\n"
        "      file header = " + first + "\n"));
    // Nothing was written to it: it is as it was.
    EXPECT_EQ(readFile(t.dir / "out.txt"), "old contents");
  }
  // Only the start of the header is compared, so other text after the name passes. No lines follow
  // it, and the run ends normally with nothing to decipher.
  TestEnv t;
  writeFile(t.dir / "enc.txt", "V1.53 KVELTAR2 with anything after\r\n");
  startUp(t);
  t.terminal.replies({"out.txt", "enc.txt", "d", "n", "n"});
  EXPECT_EQ(run(t), 0);
}

// Deciphering has to read a header line first, which an empty file lacks. Enciphering an empty
// file is allowed, as the next test shows.
TEST(TextProgram, EmptyInputCannotBeDecoded) {
  TestEnv t;
  writeFile(t.dir / "enc.txt", "");
  writeFile(t.dir / "out.txt", "precious");
  startUp(t);
  t.terminal.replies({"out.txt", "enc.txt", "d"});
  try {
    run(t);
    FAIL();
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
  EXPECT_EQ(readFile(t.dir / "out.txt"), "precious");
}

// The output's name keeps what it held until the last line is written:
// whatever stops the run before that leaves an existing output as it was,
// and no file where there was none. A run that ends writes the output whole,
// an old longer file's lines gone.
TEST(TextProgram, TheOutputsNameHoldsTheOldFileOrTheWholeNewOne) {
  struct Case {
    std::string label;
    std::optional<std::string> input;  // the input file's contents; none: no such file
    std::vector<std::string> replies;
    // True if the run stops before its output is complete, so that the output name must be as it
    // was; false if the run ends and replaces it.
    bool kept;
  };
  const std::string enc = "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n";
  // The first four cases stop at different points: at the header, at the missing header, at the
  // input name and at the direction question. The last two end normally, one with an empty output
  // and one with a header alone.
  for (const Case& c : {Case{"HeaderRefused", "not enciphered\r\n", {"d"}, true},
                        Case{"EmptyInputDecoded", "", {"d"}, true},
                        Case{"MissingInput", std::nullopt, {}, true},
                        Case{"AtTheDirectionQuestion", "plain\r\n", {}, true},
                        Case{"HeaderOnlyDecoded", enc, {"d", "n", "n"}, false},
                        Case{"EmptyInputEncoded", "", {"e", "n", "n"}, false}}) {
    // Each case runs twice, because "as it was" means the old contents in one run and no file at
    // all in the other.
    for (const bool existing : {true, false}) {
      TestEnv t;
      if (c.input) writeFile(t.dir / "in.txt", *c.input);
      // Fifty lines of 10 bytes make 500, far longer than any new output here, so a leftover tail
      // of the old file would be seen.
      if (existing) writeFile(t.dir / "out.txt", crlf(std::vector<std::string>(50, "precious")));
      startUp(t);
      t.terminal.replies({"out.txt", "in.txt"});
      for (const auto& r : c.replies) t.terminal.reply(r);
      // The kind of stop is not the concern here, so both are swallowed; other tests check the
      // messages. What counts is the folder afterwards.
      try {
        run(t);
      } catch (const ErrorStop&) {
      } catch (const ProgramEnd&) {
      }
      const std::string label = c.label + (existing ? ", existing output" : ", new output");
      if (c.kept && existing) {
        EXPECT_EQ(readFile(t.dir / "out.txt"), crlf(std::vector<std::string>(50, "precious")))
            << label;
      } else if (c.kept) {
        EXPECT_FALSE(std::filesystem::exists(t.dir / "out.txt")) << label;
      } else {
        // Only the two cases that run to the end get here, and both have replies, so front() is
        // valid.
        EXPECT_EQ(readFile(t.dir / "out.txt"), c.replies.front() == "e" ? enc : "") << label;
      }
      // The new contents are gathered in a hidden file until they take the name; whichever way the
      // run ends, it must not stay behind.
      EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << label;
    }
  }
}

// A sync that fails is a failed write: the file it would have replaced
// stays byte for byte, no new file is left beside it, and the run stops with
// the error's message, confirming nothing.
TEST(TextProgram, AFailedSyncLeavesTheOldFile) {
  struct Case {
    std::string file;  // whose sync fails
    int error;
    std::string message;
  };
  // Each of the three files that a run can write, the output, the key file and the log, fails with
  // each of two errors. The message follows the error code, not the file.
  for (const Case& c : {Case{"out.txt", EIO, "Device I/O error"}, Case{"out.txt", ENOSPC, "Disk full"},
                        Case{"k.key", EIO, "Device I/O error"}, Case{"k.key", ENOSPC, "Disk full"},
                        Case{"my.log", EIO, "Device I/O error"},
                        Case{"my.log", ENOSPC, "Disk full"}}) {
    // The failure is tied to the new file that is to replace this one, so the syncs of the run's
    // other files succeed.
    TestEnv t(testing::failingSyncOf(testing::newFileOf(c.file), c.error));
    writeFile(t.dir / "plain.txt", crlf({"plain text"}));
    const std::map<std::string, std::string> old = {
        {"out.txt", crlf({"an older output"})}, {"k.key", "old keys\r\n"}, {"my.log", "old log\r\n"}};
    for (const auto& [name, bytes] : old) writeFile(t.dir / name, bytes);
    startUp(t);
    // One script serves all cases: it saves the keys, leaves the pause and saves the log. A
    // failure at out.txt stops the run early, and the remaining replies are not used.
    t.terminal.replies({"out.txt", "plain.txt", "e", "y", "k.key", "", "y", "my.log"});
    try {
      runTextProgram(t.env);
      ADD_FAILURE() << c.file << ": no error stop";
    } catch (const ErrorStop& stop) {
      EXPECT_EQ(stop.what(), c.message) << c.file;
    }
    EXPECT_EQ(readFile(t.dir / c.file), old.at(c.file)) << c.file;
    EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << c.file;
    const std::string& screen = t.terminal.transcript();
    // The search starts where the file's name was typed, because an earlier file may rightly have
    // been confirmed: when my.log fails, the line about the saved keys is already on the screen.
    EXPECT_EQ(screen.find("Saved", screen.find(c.file + "\n")), std::string::npos) << c.file;
  }
}

// A failed sync of the folder, once the new file has the name, is a failed
// write too: the run stops with its message and confirms nothing, and the
// name holds the new file (a power cut might undo it). Each case's file is
// in the folder whose sync fails, the run's others beside it.
TEST(TextProgram, AFailedSyncOfTheFolderIsReported) {
  struct Case {
    std::string file;
    std::vector<std::string> replies;
    std::string starts;  // what the name then holds
  };
  // The scripts differ in how far they go, since the failing file must be the last one reached:
  // the second saves the keys, the third declines that and saves the log.
  for (const Case& c : {Case{"sub/out.txt", {"sub/out.txt", "plain.txt", "e"}, "V1.53 KVELTAR2 ENCODED "},
                        Case{"sub/k.key", {"out.txt", "plain.txt", "e", "y", "sub/k.key", ""}, "* HDR KVELTAR2 "},
                        Case{"sub/my.log", {"out.txt", "plain.txt", "e", "n", "y", "sub/my.log"},
                             " \r\n <<<<< "}}) {
    // Only the folder sub fails to sync, so the output in the main folder is finished normally
    // before the key file or the log is tried.
    TestEnv t(testing::failingFolderSyncOf("/sub", EIO));
    std::filesystem::create_directory(t.dir / "sub");
    writeFile(t.dir / "plain.txt", crlf({"plain text"}));
    writeFile(t.dir / c.file, "old\r\n");
    startUp(t);
    for (const auto& reply : c.replies) t.terminal.reply(reply);
    try {
      runTextProgram(t.env);
      ADD_FAILURE() << c.file << ": no error stop";
    } catch (const ErrorStop& stop) {
      EXPECT_STREQ(stop.what(), "Device I/O error") << c.file;
      // The stop also carries the file concerned, under the name as it was typed, folder included.
      EXPECT_EQ(stop.concern()->name, c.file);
    }
    // The old contents are gone here, unlike after a failed sync of the file itself: the rename
    // has happened before the folder is synced.
    EXPECT_TRUE(readFile(t.dir / c.file).starts_with(c.starts)) << c.file << ": " << readFile(t.dir / c.file);
    EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << c.file;
    const std::string& screen = t.terminal.transcript();
    EXPECT_EQ(screen.find("Saved", screen.find(c.file + "\n")), std::string::npos) << c.file;
  }
}

// The end of keyboard input (Ctrl-D, the end of a piped answer file) ends
// console text as "//END" does: the lines typed so far are enciphered and the
// output is complete before the end questions, which then find no answer.
TEST(TextProgram, EndOfKeyboardInputEndsConsoleText) {
  TestEnv t;
  writeFile(t.dir / "out.txt", "precious");
  startUp(t);
  // The script ends after "retreat" without an end mark. The empty reply in the middle is an empty
  // line of text and does not end it.
  t.terminal.replies({"out.txt", "CON:", "e", "attack at dawn", "", "retreat"});
  try {
    run(t);
    FAIL();
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
  EXPECT_TRUE(t.terminal.transcript().ends_with(
      "retreat\n\nWish to Save newly Computed KEYS to a FILE (Y or N) ? "))
      << t.terminal.transcript();
  const std::string enc = readFile(t.dir / "out.txt");
  EXPECT_TRUE(enc.starts_with("V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n")) << enc;
  // The header, then 14 + 2 bytes for "attack at dawn", 2 for the empty line and 7 + 2 for
  // "retreat": complete, although the run itself stopped with an error.
  EXPECT_EQ(enc.size(), 44u + 16u + 2u + 9u);

  // It deciphers back to the typed lines.
  TestEnv u;
  writeFile(u.dir / "out.txt", enc);
  startUp(u);
  u.terminal.replies({"dec.txt", "out.txt", "d", "n", "n"});
  ASSERT_EQ(run(u), 0);
  EXPECT_EQ(readFile(u.dir / "dec.txt"), crlf({"attack at dawn", "", "retreat"}));
}

// A typed line longer than 255 characters comes in pieces of 255, as a file
// line does; only a whole typed line can end the text.
TEST(TextProgram, LongKeyboardLinesComeInPieces) {
  // The last piece reads "//END" once the line is cut at 255 and 510, which would end the text if
  // the mark were looked for in pieces instead of whole typed lines.
  const std::string longLine = std::string(255, 'a') + std::string(255, 'b') + "//END";
  TestEnv t;
  startUp(t);
  t.terminal.replies({"enc.txt", "CON:", "e", longLine, std::string(255, 'c'), "//END", "n", "n"});
  ASSERT_EQ(run(t), 0);
  const std::string enc = readFile(t.dir / "enc.txt");
  std::vector<std::size_t> lengths;
  // Walks the enciphered lines after the 44-byte header; each step moves past the CR LF just
  // found, so no increment is needed in the loop head.
  for (std::size_t at = 44; at < enc.size();) {
    const std::size_t end = enc.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lengths.push_back(end - at);
    at = end + 2;
  }
  // The typed line of 515 characters gives 255, 255 and 5. The line of exactly 255 gives one piece
  // and no empty one after it.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{255, 255, 5, 255}));

  TestEnv u;
  writeFile(u.dir / "enc.txt", enc);
  startUp(u);
  u.terminal.replies({"dec.txt", "enc.txt", "d", "n", "n"});
  ASSERT_EQ(run(u), 0);
  EXPECT_EQ(readFile(u.dir / "dec.txt"), crlf({std::string(255, 'a'), std::string(255, 'b'),
                                                "//END", std::string(255, 'c')}));
}

// Text of a file shown on the screen cannot send the terminal a control
// sequence: control characters and bytes above 126 are shown as text.
TEST(TextProgram, FileTextOnTheScreenShowsControlCharactersVisibly) {
  struct Case {
    std::string header;
    std::string shown;
    // Whether the header starts with the program's name. That decides which of two messages shows
    // it: the normal header line, or the refusal.
    bool passes;
  };
  // A control character is shown as ^ and the character 64 codes higher: 27 becomes ^[ and 7
  // becomes ^G. Code 127 is ^?. A byte from 128 up gets M- and is then shown as the code 128
  // lower: 0x9b is 155, so 27, so M-^[, and 0xe9 is 233, so 105, so M-i. A typed caret stays as it
  // is. The literal is split after \x9b because the digits 31 would otherwise be read as part of
  // the hex escape.
  for (const Case& c : {
           Case{"V1.53 KVELTAR2 \x1b[2J\x1b]0;title\x07", "V1.53 KVELTAR2 ^[[2J^[]0;title^G", true},
           Case{"V1.53 KVELTAR2 \x7f\x9b" "31m\xe9\x01", "V1.53 KVELTAR2 ^?M-^[31mM-i^A", true},
           Case{"\x1b[31mred\x1b[0m", "^[[31mred^[[0m", false},
           Case{"tab\there ^ caret", "tab^Ihere ^ caret", false},
       }) {
    TestEnv t;
    writeFile(t.dir / "enc.txt", c.header + "\r\n");
    startUp(t);
    t.terminal.replies({"out.txt", "enc.txt", "d", "n", "n"});
    try {
      run(t);
    } catch (const ProgramEnd&) {
    }
    const std::string& s = t.terminal.transcript();
    if (c.passes) {
      EXPECT_NE(s.find("\nFile Header: " + c.shown + "\n"), std::string::npos) << s;
    } else {
      EXPECT_TRUE(s.ends_with("\n      file header = " + c.shown + "\n")) << s;
    }
    // Checks the whole transcript and not just the header line: apart from line feeds, nothing
    // outside codes 32 to 126 may reach the screen.
    for (const char ch : s) {
      // Plain char may be signed, and a byte above 127 would then compare as a negative number.
      const auto u = static_cast<unsigned char>(ch);
      EXPECT_TRUE(u == '\n' || (u >= 32 && u < 127)) << static_cast<int>(u);
    }
  }
}

// The printer file is never also the input: refused like input = output.
TEST(TextProgram, ThePrinterFileIsNotAnInput) {
  // The name is refused even when printer.out does not exist yet, since LPT1: would create it.
  for (const bool exists : {true, false}) {
    TestEnv t;
    if (exists) writeFile(t.dir / "printer.out", crlf({"printed before"}));
    writeFile(t.dir / "plain.txt", crlf({"other"}));
    startUp(t);
    t.terminal.replies({"LPT1:", "printer.out", "plain.txt", "e", "n", "n"});
    ASSERT_EQ(run(t), 0);
    EXPECT_NE(t.terminal.transcript().find(
                  "Enter Input FILE (full name): ? printer.out\n"
                  " *** Input and Output are the same file: enter another Input FILE\n"),
              std::string::npos);
    // Printing adds to the end of the printer file, so what was printed before must still come
    // first.
    const std::string printed = t.printed();
    EXPECT_TRUE(printed.starts_with((exists ? crlf({"printed before"}) : "") +
                                    "V1.53 KVELTAR2 ENCODED"))
        << printed;
    // 16 bytes of "printed before" with its line end if the file existed, then the 44-byte header
    // and 7 for "other".
    EXPECT_EQ(printed.size(), (exists ? 16u : 0u) + 44u + 7u);
  }
}

TEST(TextProgram, SameFileForInputAndOutputIsRefused) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"keep me"}));
  writeFile(t.dir / "other.txt", crlf({"other"}));
  startUp(t);
  t.terminal.replies({"plain.txt", "plain.txt"});
  EXPECT_THROW(run(t), ErrorStop);  // the keyboard ends at the repeated question
  EXPECT_TRUE(t.terminal.transcript().ends_with(
      "Enter Input FILE (full name): ? plain.txt\n"
      " *** Input and Output are the same file: enter another Input FILE\n"
      "\n\nPossible Input files:\n"
      "  'A:FILE.EXT'  'B:FILE.EXT'  'C:FILE.EXT'  'CON:'  'CAS1:'\n"
      "\n"
      "Enter Input FILE (full name): ? "));
  // The file was already chosen as the output when the run stopped, and still nothing in it has
  // changed.
  EXPECT_EQ(readFile(t.dir / "plain.txt"), crlf({"keep me"}));

  TestEnv u;
  writeFile(u.dir / "plain.txt", crlf({"keep me"}));
  writeFile(u.dir / "other.txt", crlf({"other"}));
  startUp(u);
  // After the refusal only the input is asked again; the output name stands, so plain.txt is the
  // file that is replaced.
  u.terminal.replies({"plain.txt", "plain.txt", "other.txt", "e", "n", "n"});
  EXPECT_EQ(run(u), 0);
  EXPECT_TRUE(readFile(u.dir / "plain.txt").starts_with("V1.53 KVELTAR2 ENCODED"));
}

// A name that leads to no file yet is the same file too, when both name it
// in the same folder: it is asked again, not reported missing.
TEST(TextProgram, OneNewNameForInputAndOutputIsRefused) {
  struct Case {
    std::string output, input;
  };
  // The same name twice, the same file by way of ./ and of sub/.., and a symbolic link to a file
  // that does not exist yet. Comparing the typed names would catch the first pair alone.
  for (const Case& c : {Case{"new.txt", "new.txt"}, Case{"new.txt", "./new.txt"},
                        Case{"sub/new.txt", "sub/../sub/new.txt"}, Case{"link", "sub/new.txt"}}) {
    TestEnv t;
    std::filesystem::create_directory(t.dir / "sub");
    std::filesystem::create_symlink("sub/new.txt", t.dir / "link");
    writeFile(t.dir / "other.txt", crlf({"other"}));
    startUp(t);
    t.terminal.replies({c.output, c.input, "other.txt", "e", "n", "n"});
    EXPECT_EQ(run(t), 0) << c.input;
    EXPECT_NE(t.terminal.transcript().find(
                  "Enter Input FILE (full name): ? " + c.input + "\n" +
                  " *** Input and Output are the same file: enter another Input FILE\n"),
              std::string::npos)
        << c.input;
    // The first two cases write new.txt and the last two sub/new.txt; in the link case the output
    // goes through the link to the file that it points to.
    EXPECT_TRUE(readFile(t.dir / "sub/new.txt").starts_with("V1.53 KVELTAR2 ENCODED") ||
                readFile(t.dir / "new.txt").starts_with("V1.53 KVELTAR2 ENCODED"))
        << c.input;
  }
}

// The printer file is not printed to when it is the run's input or output:
// the keys or the log would follow the text in it. Printing them beside a
// printed output is no loss.
TEST(TextProgram, ThePrinterIsNotTheRunsOwnFile) {
  struct Case {
    std::string output, input;
    // Whether LPT1: must be turned down for the key file and the log, because printer.out is named
    // as the run's input or output. In the third case the output itself is printed, and keys and
    // log may follow it.
    bool refused;
  };
  for (const Case& c : {Case{"printer.out", "plain.txt", true}, Case{"out.txt", "printer.out", true},
                        Case{"LPT1:", "plain.txt", false}}) {
    TestEnv t;
    writeFile(t.dir / "plain.txt", crlf({"plain text"}));
    writeFile(t.dir / "printer.out", crlf({"printed before"}));
    startUp(t);
    t.terminal.replies({c.output, c.input, "e", "y", "LPT1:"});
    // A refused name is asked again, so the script needs one more reply in those cases; without
    // it, or with it in the third case, all later replies would shift by one question.
    if (c.refused) t.terminal.reply("k.key");
    t.terminal.replies({"", "y", "LPT1:"});
    if (c.refused) t.terminal.reply("run.log");
    ASSERT_EQ(run(t), 0) << c.output << " " << c.input;
    const std::string refused = " *** That is this run's Input or Output file: enter another name\n";
    const std::string& screen = t.terminal.transcript();
    EXPECT_EQ(screen.find("Key File Name: ? LPT1:\n" + refused) != std::string::npos, c.refused)
        << c.output;
    EXPECT_EQ(screen.find("Enter Log File Name: ? LPT1:\n" + refused) != std::string::npos,
              c.refused)
        << c.output;
    // The key header and the log heading are in the printer file exactly when LPT1: was accepted,
    // so the screen message and the effect are checked against each other.
    const std::string printed = readFile(t.dir / "printer.out");
    EXPECT_EQ(printed.find("* HDR KVELTAR2 saved KEYS") == std::string::npos, c.refused) << c.output;
    EXPECT_EQ(printed.find("Statistics for Keys Used") == std::string::npos, c.refused) << c.output;
  }
}

// The output name is given before the input name, so the missing input comes to light when the
// output is already chosen.
TEST(TextProgram, MissingInputKeepsAnExistingOutput) {
  TestEnv t;
  writeFile(t.dir / "out.txt", "precious");
  startUp(t);
  t.terminal.replies({"out.txt", "missing.txt"});
  EXPECT_THROW(run(t), ErrorStop);
  EXPECT_EQ(readFile(t.dir / "out.txt"), "precious");
}

// " //END" with a leading blank and "//End" in mixed case are ordinary text; "//END" in one case
// ends it.
TEST(TextProgram, KeyboardToScreen) {
  TestEnv t;
  startUp(t);
  t.terminal.replies({"con:", "CON:", "e", "hello", "", " //END", "//End", "//END", "n", "n"});
  ASSERT_EQ(run(t), 0);
  const std::string& s = t.terminal.transcript();
  const auto at = s.find("--> Terminate Console Input with use '//END'\n\nhello\n");
  ASSERT_NE(at, std::string::npos);
  // Each typed line is followed by its transformed line and an empty line;
  // the empty line stays empty; only the exact end marks end the input.
  std::string rest = s.substr(at + 52);
  // Guards the fixed positions read below. The 52 skipped characters are the 44 of the
  // instruction, its two line feeds and "hello" with one, so rest begins at the enciphered form of
  // "hello" and its line feed is at index 5.
  ASSERT_GE(rest.size(), 7u);
  EXPECT_EQ(rest[5], '\n');
  EXPECT_EQ(rest.substr(6, 4), "\n\n\n\n");  // "" typed, "" shown, empty line
  EXPECT_NE(rest.find(" //END\n"), std::string::npos);
  EXPECT_NE(rest.find("//End\n"), std::string::npos);
  EXPECT_NE(rest.find("//END\n\nWish to Save newly"), std::string::npos);
  EXPECT_EQ(s.find("File Header"), std::string::npos);
}

TEST(TextProgram, WarnsAboutLinesThatCannotComeBack) {
  TestEnv t;
  // The last line ends in one accented letter of two bytes. Lines are counted and not characters,
  // so with the tab line the warning says 2.
  writeFile(t.dir / "plain.txt", crlf({"tab\there", "plain", "caf\xc3\xa9"}));
  startUp(t);
  t.terminal.replies({"enc.txt", "plain.txt", "e", "n", "n"});
  ASSERT_EQ(run(t), 0);
  EXPECT_NE(t.terminal.transcript().find(
                "\n *** WARNING: 2 line(s) held tabs or non-printable characters,\n"
                "     which will not decipher back as they were, nor may the lines after them.\n"
                "Wish to Save newly"),
            std::string::npos);
}

TEST(TextProgram, PrinterOutput) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"to paper"}));
  startUp(t);
  t.terminal.replies({"LPT1:", "plain.txt", "e", "n", "n"});
  ASSERT_EQ(run(t), 0);
  const std::string printed = t.printed();
  EXPECT_TRUE(printed.starts_with("V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n"));
  // "to paper" is 8 characters and a line end of 2, after the header.
  EXPECT_EQ(printed.size(), 44u + 10u);
}

TEST(TextProgram, RefusedFileNames) {
  // The message matters more than the stop: no reply is left, so a name wrongly accepted would
  // also stop the run, but with "Input past end" at the next question.
  for (const auto& [output, message] : std::initializer_list<std::pair<std::string, const char*>>{
           {"", "Bad file name"}, {"CAS1:", "Device unavailable"}, {"no/such/dir/x", "Path not found"}}) {
    TestEnv t;
    startUp(t);
    t.terminal.replies({output});
    try {
      run(t);
      FAIL() << output;
    } catch (const ErrorStop& stop) {
      EXPECT_STREQ(stop.what(), message) << output;
    }
  }
}

// Enciphers plain.txt with the keys of a key file; returns the enciphered lines.
std::string encipherWithKeyFile(const std::vector<std::uint64_t>& seeds) {
  TestEnv t;
  // The layout of a key file: a header line, the numbers of A, B and C keys, one seed per line
  // between blanks, and a closing line that starts with an asterisk. The caller must pass 25 seeds
  // to match 1,7,17.
  std::vector<std::string> lines = {"* HDR KVELTAR2 saved KEYS ", "1,7,17"};
  for (const auto seed : seeds) lines.push_back(" " + std::to_string(seed) + " ");
  lines.push_back("* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2");
  writeFile(t.dir / "k.key", crlf(lines));
  writeFile(t.dir / "plain.txt", crlf({"Sixteen digits are as good as any", "other seed"}));
  // Saying yes to the key file skips the questions for key type, level and the keys; the empty
  // reply after its name leaves a pause.
  t.terminal.replies({"n", "n", "n", "n", "y", "k.key", "", "enc.txt", "plain.txt", "e", "n", "n"});
  EXPECT_EQ(run(t), 0) << t.terminal.transcript();
  return readFile(t.dir / "enc.txt");
}

// A seed of 16 digits is used like any other: the generator reduces it, so it
// enciphers as its remainder by 2^31 - 1 does.
TEST(TextProgram, SixteenDigitSeedsEncipherAsTheirRemainder) {
  std::vector<std::uint64_t> wide, reduced;
  for (std::uint64_t i = 0; i < 25; ++i) {
    // The subtraction cannot wrap: the last seed, at i = 24, is 7037037063703719, which still has
    // 16 digits as all the others have.
    wide.push_back(9999999999999999u - i * 123456789012345u);
    reduced.push_back(wide.back() % 2147483647u);
  }
  const std::string cipher = encipherWithKeyFile(wide);
  // Makes sure that there is text beyond the header, as two outputs without any would also be
  // equal.
  EXPECT_GT(cipher.size(), 44u);
  EXPECT_EQ(cipher, encipherWithKeyFile(reduced));
}

// The key file and log of the end never replace the run's input or output;
// the log never replaces the key file loaded or saved. Saving over the
// loaded key file rolls it forward, after a warning.
TEST(TextProgram, KeyFileAndLogNeverReplaceTheRunsFiles) {
  TestEnv t;
  std::vector<std::string> key = {"* HDR KVELTAR2 saved KEYS ", "1,7,17"};
  for (const auto& k : highKeys()) key.push_back(" " + k + " ");
  key.push_back("*");
  writeFile(t.dir / "k.key", crlf(key));
  writeFile(t.dir / "plain.txt", crlf({"plain text"}));
  // At the key question the output and the input are refused and the loaded key file is accepted.
  // At the log question the key file is refused as well, so four names are needed to reach
  // run.log.
  t.terminal.replies({"n", "n", "n", "n", "y", "k.key", "", "enc.txt", "plain.txt", "e",
                      "y", "enc.txt", "plain.txt", "k.key", "",
                      "y", "k.key", "plain.txt", "enc.txt", "run.log"});
  ASSERT_EQ(run(t), 0);
  const std::string refused = " *** That is this run's Input or Output file: enter another name\n";
  const std::string save = "Enter the Fully Qualified Output Key File Name: ? ";
  const std::string log = "Enter Log File Name: ? ";
  EXPECT_NE(t.terminal.transcript().find(
                save + "enc.txt\n" + refused + save + "plain.txt\n" + refused + save +
                "k.key\n"
                " *** WARNING: this replaces the key file that this run started from;\n"
                "     files enciphered or deciphered in this run need those keys again.\n"
                "*** Saved  25  Keys to k.key Successfully\n"),
            std::string::npos)
      << t.terminal.transcript();
  EXPECT_NE(t.terminal.transcript().find(log + "k.key\n" + refused + log + "plain.txt\n" +
                                         refused + log + "enc.txt\n" + refused + log +
                                         "run.log\n *** Saved Stat Log file to run.log ***\n"),
            std::string::npos)
      << t.terminal.transcript();
  EXPECT_EQ(readFile(t.dir / "plain.txt"), crlf({"plain text"}));
  // Refusing the name left the finished output alone: 44 bytes of header and 12 for "plain text"
  // with its line end.
  EXPECT_EQ(readFile(t.dir / "enc.txt").size(), 44u + 12u);
  EXPECT_TRUE(readFile(t.dir / "k.key").starts_with("* HDR KVELTAR2 saved KEYS \r\n1,7,17\r\n"));
  EXPECT_NE(readFile(t.dir / "k.key"), crlf(key));  // rolled forward
}

// Takes any container with begin and end, so it serves the keys, the tables and the counts alike.
// An empty one counts as all zero.
bool allZero(const auto& values) {
  return std::all_of(values.begin(), values.end(), [](auto v) { return v == 0; });
}

// The final wipe: the keys, the tables and the use counts of B and C.
void expectWiped(const TextProgram& program) {
  EXPECT_EQ(program.material.keys.a, 0u);
  EXPECT_TRUE(allZero(program.material.keys.b));
  EXPECT_TRUE(allZero(program.material.keys.c));
  EXPECT_TRUE(allZero(program.cipher.table));
  EXPECT_TRUE(allZero(program.cipher.previous));
  EXPECT_TRUE(allZero(program.cipher.counts.b));
  EXPECT_TRUE(allZero(program.cipher.counts.c));
}

TEST(TextProgram, FinalWipeClearsKeysTablesAndUseCounts) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"some text to encipher"}));
  startUp(t, true);
  t.terminal.replies({"enc.txt", "plain.txt", "e", "n", "n"});
  // Built here and not through run(), so that it outlives the call and can be inspected.
  TextProgram program(t.env);
  ASSERT_EQ(program.run(), 0);
  expectWiped(program);
  // The output character counts are not secret and stay.
  EXPECT_FALSE(allZero(program.cipher.counts.output));
}

// A run that ends on an error stop (here the end of input at the log
// question, after the loop) has wiped its secrets when the stop leaves it.
TEST(TextProgram, AnErrorStopWipesAsTheRunEnds) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"some text to encipher"}));
  startUp(t);
  // The single "n" declines saving the keys and the script ends there, so the stop comes when the
  // text has been enciphered and the keys and tables have been in use.
  t.terminal.replies({"enc.txt", "plain.txt", "e", "n"});
  TextProgram program(t.env);
  EXPECT_THROW(program.run(), ErrorStop);
  expectWiped(program);
}

TEST(TextProgram, SavesKeysAndLogAtTheEnd) {
  TestEnv t;
  writeFile(t.dir / "plain.txt", crlf({"abc"}));
  startUp(t, true);
  // The empty reply after saved.key leaves the pause; the final one, at the log's name, chooses
  // the default file name.
  t.terminal.replies({"enc.txt", "plain.txt", "e", "y", "saved.key", "", "y", ""});
  ASSERT_EQ(run(t), 0);
  // The pause text ends in a line feed that is cut off and added again, so the sum is the same as
  // kPause itself.
  EXPECT_NE(t.terminal.transcript().find(
                "Wish to Save newly Computed KEYS to a FILE (Y or N) ? y\n"
                "Enter the Fully Qualified Output Key File Name: ? saved.key\n"
                "*** Saved  25  Keys to saved.key Successfully\n" +
                kPause.substr(0, kPause.size() - 1) + "\n" +
                "Wish to Save Log Statistics for keys used (Y or N) ? y\n"
                "Enter Stat Log File Name or 'LPT1:' or default of blank\n"
                "Enter Log File Name: ? \n"
                " *** Saved Stat Log file to MORVATH2.LOG ***\n"),
            std::string::npos)
      << t.terminal.transcript();
  const std::string log = readFile(t.dir / "MORVATH2.LOG");
  // The three characters of "abc" are counted, without the line end and the header.
  EXPECT_NE(log.find(" Total Characters processed =  3 \r\n"), std::string::npos);
  EXPECT_NE(log.find(" Transposition count:  3     100%\r\n"), std::string::npos);
  // The first line is 26 characters and the second 6; with two line ends that makes the 36 bytes
  // compared. The seeds after them are not checked here.
  EXPECT_EQ(readFile(t.dir / "saved.key").substr(0, 36), "* HDR KVELTAR2 saved KEYS \r\n1,7,17\r\n");
}

}  // namespace
}  // namespace qz
