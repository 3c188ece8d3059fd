// The run of KVELTAR1 in-process, against a scripted keyboard: exact screen
// text of the start-up questions, the file questions and the RUNNING screen,
// the file handling and the final wipe.

#include "bincipher/binary_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "posix/disk_files.h"
#include "run/error_stop.h"
#include "support/failing_sync.h"
#include "support/test_env.h"

namespace qz {
namespace {

using testing::readFile;
using testing::TestEnv;
using testing::writeFile;

// Shared by the start-up text and the title screens expected below, so a changed banner needs one
// edit here.
const std::string kBanner = "Q Z   C o m p u t e r   S e c u r i t y    V1.53   KVELTAR1\n";
// The title screen without screen clearing.
const std::string kTitle = "\n" + std::string(59, '.') + "\n\n" + kBanner + "\n\n";

// Start-up replies up to the key entry, then a HIGH numeric key set.
std::vector<std::string> startUp(const std::string& cls, const std::string& colour,
                                 const std::string& mode) {
  // The replies stand in the order of the questions: screen clearing, colour, scrambling, then N
  // to help and N to loading keys. Index 3 is the help reply; tests that replace or insert replies
  // count on that position.
  std::vector<std::string> r = {cls, colour, mode, "N", "N", "N", "H"};
  // 25 distinct seeds, from 1000 up to 1000 + 7919 * 24 = 191056. Their number matches the 1,7,17
  // line of the saved key file: 1 + 7 + 17 = 25.
  for (int i = 0; i < 25; ++i) r.push_back(std::to_string(1000 + 7919 * i));
  return r;
}

// Appends the replies after key entry to a start-up list. The list is taken by value, so the
// caller's own copy is not changed.
std::vector<std::string> script(std::vector<std::string> start,
                                const std::vector<std::string>& rest) {
  start.insert(start.end(), rest.begin(), rest.end());
  return start;
}

// Turns an error stop into its message so that a test can compare it. A run that ends normally
// gives "no error stop", which matches no expected message, so a missing stop fails the test. The
// program belongs to the caller and can still be examined afterwards.
std::string errorOf(BinaryProgram& program) {
  try {
    program.run();
  } catch (const ErrorStop& stop) {
    return stop.what();
  }
  return "no error stop";
}

// Covers the beginning of the transcript, from the banner to the title screen of the key entry;
// what follows is left to the other tests.
TEST(BinProgramDialogue, StartUpQuestions) {
  TestEnv t;
  writeFile(t.dir / "in.bin", "abc");
  for (const auto& line :
       script(startUp("N", "N", "C"), {t.path("out.bin"), t.path("in.bin"), "E", "N", "N"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string expected =
      kBanner + "\n\n" +
      "Does your Terminal Support IBM Clear (CLS) Screen (Y or N) ? N\n\n\n"
      "Do you have COLOR installed on your PC (Y or N) ? N\n\n\n"
      "Do you want Character (C) or Bit (B) Scrambling (B or C) ? C\n\n\n"
      "Do You wish some Instructions/Help (Y or N) ? N\n\n\n"
      "Do You Wish to Load KEYS from a FILE (Y or N) ? N\n" +
      kTitle + "K V E L T A R 1 ......SuperEncipherment......\n";
  // On a transcript shorter than expected, substr(0, n) returns what there is, so the comparison
  // fails and shows both texts.
  EXPECT_EQ(t.terminal.transcript().substr(0, expected.size()), expected);
}

// Covers the end of the transcript, from the file questions to the last end question. With screen
// clearing refused, each title screen starts with the blank line and dotted rule of kTitle, and
// the marks around RUNNING hold two numbers instead of three.
TEST(BinProgramDialogue, FilesAndRunningScreenWithoutColour) {
  TestEnv t;
  writeFile(t.dir / "in.bin", "abc");
  const std::string out = t.path("out.bin"), in = t.path("in.bin");
  for (const auto& line : script(startUp("N", "N", "B"), {out, in, "E", "N", "N"}))
    t.terminal.reply(line);
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string expected = kTitle + "\n\n" +
                               " Input and Output File may be the same file\n"
                               " Only Valid files; no use of 'CON:' or 'LPT1:'\n\n\n"
                               "Enter Output file name (Full name): ? " +
                               out + "\n" + "Enter Input FILE (full name): ? " + in + "\n" +
                               "\n"
                               "Encode or Decode (E or D) ? E\n" +
                               kTitle + "{23,0} * * * R U N N I N G * * *\n{7,0}\n" +
                               "Wish to Save newly Computed Keys to a File (Y or N) ? N\n"
                               "Wish to Save Log Statistics for Keys used (Y or N) ? N\n";
  const std::string& screen = t.terminal.transcript();
  // Must stop the test here: with a shorter transcript the unsigned subtraction below would wrap
  // round and substr would throw.
  ASSERT_GE(screen.size(), expected.size());
  EXPECT_EQ(screen.substr(screen.size() - expected.size()), expected);
  // An unused reply would mean that a question expected by the script was never asked.
  EXPECT_TRUE(t.terminal.scriptDone());
  EXPECT_EQ(program.cipher.mode, Scrambling::Bit);
  // Three input bytes still give one whole record of 512 bytes.
  EXPECT_EQ(readFile(out).size(), 512u);
}

// With clearing accepted, each title screen begins with {CLS} in place of the blank line and
// dotted rule, and the run ends by setting {7,0,0} and clearing the screen. The lower-case replies
// "c" and "d" are echoed as typed but must act as C and D, which the last two checks confirm.
TEST(BinProgramDialogue, ColourAndClearScreen) {
  TestEnv t;
  writeFile(t.dir / "in.bin", "abc");
  for (const auto& line :
       script(startUp("Y", "Y", "c"), {t.path("out.bin"), t.path("in.bin"), "d", "N", "N"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string& screen = t.terminal.transcript();
  const std::string title = "{CLS}" + kBanner + "\n\n";
  const std::string colourAnswer =
      "Do you have COLOR installed on your PC (Y or N) ? Y\n{15,9,1}" + title + "\n\n";
  // Searched for instead of compared at a fixed place, because the start-up questions before it
  // belong to another test. The text joins the colour answer to the next question, so nothing may
  // be printed between them.
  EXPECT_NE(
      screen.find(colourAnswer + "Do you want Character (C) or Bit (B) Scrambling (B or C) ? c\n"),
      std::string::npos);
  const std::string end = "Encode or Decode (E or D) ? d\n" + title +
                          "{20,0,0} * * * R U N N I N G * * *\n{15,9,1}\n"
                          "Wish to Save newly Computed Keys to a File (Y or N) ? N\n"
                          "Wish to Save Log Statistics for Keys used (Y or N) ? N\n{7,0,0}{CLS}";
  ASSERT_GE(screen.size(), end.size());
  EXPECT_EQ(screen.substr(screen.size() - end.size()), end);
  EXPECT_EQ(program.cipher.mode, Scrambling::Character);
  EXPECT_EQ(program.direction, Direction::Decode);
}

TEST(BinProgramDialogue, OtherLetterAskedAgain) {
  TestEnv t;
  auto replies = startUp("N", "N", "X");
  // Index 3 comes right after the refused "X", so "b" answers the repeated question and the later
  // replies keep their order.
  replies.insert(replies.begin() + 3, "b");
  // Both names lead to the same file, which does not exist yet. That counts as an empty input, so
  // this test needs to write no file first.
  for (const auto& line : script(replies, {t.path("out.bin"), t.path("out.bin"), "E", "N", "N"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  EXPECT_NE(t.terminal.transcript().find(
                "Scrambling (B or C) ? X\n    ERROR: Re-enter as follows:  (B or C) ? b\n"),
            std::string::npos);
  // The second reply must be the one that takes effect, not just the one shown on the screen.
  EXPECT_EQ(program.cipher.mode, Scrambling::Bit);
}

TEST(BinProgramDialogue, HelpShowsTheBinaryDocumentation) {
  TestEnv t;
  writeFile(t.dir / "KVELTAR1.DOC", "First line of help\r\nSecond line\r\n");
  auto replies = startUp("N", "N", "C");
  // Turns the help reply from N to Y; the pause reply inserted next has to follow it directly.
  replies[3] = "Y";
  replies.insert(replies.begin() + 4, "");  // the pause at the end of the file
  for (const auto& line : script(replies, {t.path("o"), t.path("o"), "E", "N", "N"}))
    t.terminal.reply(line);
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  // The CR LF line ends of the document must reach the screen as plain line ends.
  EXPECT_NE(t.terminal.transcript().find("Do You wish some Instructions/Help (Y or N) ? Y\n" +
                                         kTitle + "First line of help\nSecond line\n"),
            std::string::npos);
}

// The final wipe: the keys, the use counts of B and C, both tables and the
// record buffers (the blocks are transformed there).
void expectWiped(const BinaryProgram& program) {
  // Needs a program whose run() has ended but which still exists. The counts.output table is not
  // checked here: it is not secret and keeps its values, as SavesKeysAndLogThenWipes shows.
  EXPECT_EQ(program.material.keys.a, 0u);
  for (const auto seed : program.material.keys.b) EXPECT_EQ(seed, 0u);
  for (const auto seed : program.material.keys.c) EXPECT_EQ(seed, 0u);
  for (const auto count : program.counts.b) EXPECT_EQ(count, 0);
  for (const auto count : program.counts.c) EXPECT_EQ(count, 0);
  // Both tables are numbered from 1, so the loops include 128 and 1024 and leave out 0.
  for (int i = 1; i <= 128; ++i) EXPECT_EQ(program.cipher.positions(i), 0);
  for (int i = 1; i <= 1024; ++i) EXPECT_EQ(program.cipher.bits(i), BitEntry{});
  for (const auto byte : program.buffers.records) EXPECT_EQ(byte, 0);
}

// The end of the run: keys saved after the run, the log with the binary
// program's counts, then the wipe of everything secret.
TEST(BinProgramDialogue, SavesKeysAndLogThenWipes) {
  TestEnv t;
  // 600 bytes fill four blocks of 128 and 88 bytes of a fifth. The program therefore processes 5 *
  // 128 = 640 bytes, the total that the log and the output counts must show.
  writeFile(t.dir / "in.bin", std::string(600, 'x'));
  const std::string keyFile = t.path("saved.key"), log = t.path("stats.log");
  // The empty reply after the key file name answers the step between saving the keys and the log
  // question; without it, "Y" would be used up too early.
  for (const auto& line : script(startUp("N", "N", "C"), {t.path("out.bin"), t.path("in.bin"), "E",
                                                          "Y", keyFile, "", "Y", log})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string keys = readFile(keyFile);
  // The first 36 characters are exactly the first two lines with their CR LF: 28 for the header
  // and 8 for the group sizes.
  EXPECT_EQ(keys.substr(0, 36), "* HDR KVELTAR1 saved KEYS \r\n1,7,17\r\n");
  // Seeds after the run: A advanced by 2 rebuilds and 640 bytes.
  EXPECT_EQ(keys.find("\r\n 1000 \r\n"), std::string::npos);
  const std::string logText = readFile(log);
  EXPECT_NE(logText.find(" <<<<< KVELTAR1 Statistics for Keys Used >>>>>"), std::string::npos);
  EXPECT_NE(logText.find(" Total Characters processed =  640 "), std::string::npos);
  EXPECT_NE(t.terminal.transcript().find(" *** Saved Log file to " + log + " ***\n"),
            std::string::npos);

  expectWiped(program);
  UseCount outputs = 0;
  for (const auto count : program.counts.output) outputs += count;
  EXPECT_EQ(outputs, 640);  // the output counts stay
}

// A run that ends on an error stop (here the end of input at the log
// question, after the loop) has wiped its secrets when the stop leaves it.
TEST(BinProgramDialogue, AnErrorStopWipesAsTheRunEnds) {
  TestEnv t;
  writeFile(t.dir / "in.bin", std::string(600, 'x'));
  for (const auto& line :
       script(startUp("N", "N", "B"), {t.path("out.bin"), t.path("in.bin"), "E", "N"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  // The script has one reply for the end questions, N to saving keys, so the log question finds no
  // input.
  EXPECT_EQ(errorOf(program), "Input past end");
  // Checked while the program object still exists, so the wipe must have happened inside run() and
  // not in a destructor.
  expectWiped(program);
}

// The counts never wrap: 300,000 bytes are 2,344 blocks of 128, every byte
// one counting draw, and each seed of B is picked far more than 32,767 times.
TEST(BinProgramRun, LogOfALargeFileShowsTheTrueCounts) {
  TestEnv t;
  writeFile(t.dir / "in.bin", std::string(300000, 'x'));
  const std::string log = t.path("big.log");
  for (const auto& line :
       script(startUp("N", "N", "C"), {t.path("out.bin"), t.path("in.bin"), "E", "N", "Y", log})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string text = readFile(log);
  // 2,344 * 128 = 300,032: the total counts the filled last block, not the 300,000 bytes of the
  // file.
  EXPECT_NE(text.find(" Total Characters processed =  300032 \r\n"), std::string::npos);
  // The key lines of B add up to the total; none is negative.
  const auto at = text.find(" * For Key Group (B)\r\n \r\n    KEY      Count\r\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream lines(text.substr(at));
  std::string line;
  // The text found above spans three lines: the group title, a line holding one blank, and the
  // column heading. They are skipped so that the next line read is that of key 1.
  for (int skip = 0; skip < 3; ++skip) std::getline(lines, line);
  long long sum = 0;
  for (int key = 1; key <= 7; ++key) {
    std::getline(lines, line);
    // The start values make an unreadable line fail: number is then not the key, and count is not
    // above 32767.
    long long number = 0, count = -1;
    std::istringstream(line) >> number >> count;
    EXPECT_EQ(number, key);
    // An even spread would give each of the seven keys about 300,032 / 7 = 42,861 draws, well
    // above the limit of a signed 16-bit counter.
    EXPECT_GT(count, 32767) << line;
    sum += count;
  }
  EXPECT_EQ(sum, 300032);
}

// The record files are closed before the end questions, but the key file and
// the log still never replace them.
TEST(BinProgramFiles, KeyFileAndLogNeverReplaceTheRecordFile) {
  TestEnv t;
  writeFile(t.dir / "data.bin", std::string(300, 'd'));
  // "data.bin" is both input and output, and is then offered as key file and as log file too. Each
  // refusal takes one more reply: "k.key" for the keys, and an empty one for the log, which
  // selects the default name MORVATH1.LOG.
  for (const auto& line : script(startUp("N", "N", "C"), {"data.bin", "data.bin", "E", "Y", "data.bin",
                                                          "k.key", "", "Y", "data.bin", ""})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  const std::string refused = " *** That is this run's Input or Output file: enter another name\n";
  EXPECT_NE(t.terminal.transcript().find(
                "Enter the fully qualified Output Key File Name: ? data.bin\n" + refused +
                "Enter the fully qualified Output Key File Name: ? k.key\n*** Saved  25  Keys"),
            std::string::npos)
      << t.terminal.transcript();
  EXPECT_NE(t.terminal.transcript().find("Enter Log File Name: ? data.bin\n" + refused +
                                         "Enter Log File Name: ? \n"
                                         " *** Saved Log file to MORVATH1.LOG ***\n"),
            std::string::npos)
      << t.terminal.transcript();
  const std::string data = readFile(t.dir / "data.bin");
  // The 300 bytes became one record of 512, and the first 300 no longer match the input. The file
  // thus holds the enciphered result, not key or log text.
  EXPECT_EQ(data.size(), 512u);
  EXPECT_NE(data.substr(0, 300), std::string(300, 'd'));
  EXPECT_TRUE(readFile(t.dir / "k.key").starts_with("* HDR KVELTAR1 saved KEYS "));
}

// A run that stops before its records are written leaves the output's name
// as it was: an existing file byte for byte, and no file where there was
// none.
TEST(BinProgramFiles, AStopBeforeTheRecordsLeavesTheOutputAsItWas) {
  struct Case {
    std::string label;
    std::vector<std::string> replies;  // after the output name
    std::string message;
  };
  // Built once outside the loops, since this large string is the same for each run.
  const std::string longest(kLongestEncipherable, 'e');
  // The two length cases stop at different points. One byte over kLongestInput is refused when the
  // input is opened, before any direction is asked; one byte over kLongestEncipherable is refused
  // only after "E" is chosen. In the last case the replies simply run out at the direction
  // question.
  for (const Case& c : {Case{"MissingInput", {"missing.bin"}, "File not found"},
                        Case{"FolderInput", {"folder"}, "Bad file name"},
                        Case{"DeviceInput", {"CON:"}, "Bad file name"},
                        Case{"InputTooLong", {"big.bin"}, "Overflow"},
                        Case{"EnciphermentTooLong", {"longer.bin", "E"}, "Overflow"},
                        Case{"EndOfInputAtTheDirection", {"in.bin"}, "Input past end"}}) {
    // Six cases, each with and without an older output, make twelve runs. A new TestEnv for each
    // keeps files of one run from affecting the next.
    for (const bool existing : {true, false}) {
      TestEnv t;
      std::filesystem::create_directory(t.dir / "folder");
      writeFile(t.dir / "in.bin", "abc");
      writeFile(t.dir / "big.bin", std::string(kLongestInput + 1, 'b'));
      writeFile(t.dir / "longer.bin", longest + "x");
      if (existing) writeFile(t.dir / "out.bin", "an older output");
      for (const auto& line : script(startUp("N", "N", "C"), {"out.bin"})) t.terminal.reply(line);
      for (const auto& line : c.replies) t.terminal.reply(line);
      {
        // The inner block destroys the program before the folder is examined, so the checks below
        // see what remains after its open files are gone.
        BinaryProgram program(t.env);
        EXPECT_EQ(errorOf(program), c.message) << c.label;
      }
      if (existing) {
        EXPECT_EQ(readFile(t.dir / "out.bin"), "an older output") << c.label;
      } else {
        EXPECT_FALSE(std::filesystem::exists(t.dir / "out.bin")) << c.label;
      }
      // Nothing may be left of a new output that was begun but never took over the name.
      EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << c.label;
    }
  }
}

// The output holds the result and nothing else: an existing output longer
// than the result keeps none of its old bytes, whatever it held (an empty
// input gives an empty output), and its permission bits stay.
TEST(BinProgramFiles, AnExistingOutputIsReplacedWhole) {
  // The sizes stand for no record, one nearly empty record and more than one record: the outputs
  // are 0, 512 and 1,024 bytes, all shorter than the old 5,000.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{600}}) {
    TestEnv t;
    writeFile(t.dir / "in.bin", std::string(size, 'i'));
    writeFile(t.dir / "out.bin", std::string(5000, 'o'));
    // 0640 is unlike the 0644 a new file gets under a common umask, so a replacement that lost the
    // old permission bits would be noticed.
    ASSERT_EQ(::chmod((t.dir / "out.bin").c_str(), 0640), 0);
    for (const auto& line : script(startUp("N", "N", "C"), {"out.bin", "in.bin", "E", "N", "N"}))
      t.terminal.reply(line);
    BinaryProgram program(t.env);
    ASSERT_EQ(program.run(), 0) << size;
    const std::string out = readFile(t.dir / "out.bin");
    EXPECT_EQ(out.size(), recordsFor(size, kRecordSize) * kRecordSize) << size;
    EXPECT_EQ(std::filesystem::status(t.dir / "out.bin").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read)
        << size;
    EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << size;
  }
}

// A sync that fails is a failed write: the file it would have replaced
// stays byte for byte, no new file is left beside it, and the run stops with
// the error's message, without confirming anything.
TEST(BinProgramFiles, AFailedSyncLeavesTheOldFile) {
  struct Case {
    std::string file;  // whose sync fails
    int error;
    std::string message;
  };
  // The files stand in the order in which the run writes them: output, key file, log. Each is
  // tried with two error numbers, because EIO and ENOSPC must lead to different messages.
  for (const Case& c : {Case{"out.bin", EIO, "Device I/O error"}, Case{"out.bin", ENOSPC, "Disk full"},
                        Case{"k.key", EIO, "Device I/O error"}, Case{"k.key", ENOSPC, "Disk full"},
                        Case{"my.log", EIO, "Device I/O error"},
                        Case{"my.log", ENOSPC, "Disk full"}}) {
    // The failure is tied to the new file of this one name, so writes before it succeed. When
    // "my.log" fails, the output and the key file have already been replaced.
    TestEnv t(testing::failingSyncOf(testing::newFileOf(c.file), c.error));
    writeFile(t.dir / "in.bin", std::string(600, 'i'));
    const std::map<std::string, std::string> old = {
        {"out.bin", std::string(5000, 'o')}, {"k.key", "old keys\r\n"}, {"my.log", "old log\r\n"}};
    for (const auto& [name, bytes] : old) writeFile(t.dir / name, bytes);
    // The script is complete for each case; a run that stops early leaves its remaining replies
    // unread.
    for (const auto& line : script(startUp("N", "N", "C"),
                                   {"out.bin", "in.bin", "E", "Y", "k.key", "", "Y", "my.log"})) {
      t.terminal.reply(line);
    }
    {
      BinaryProgram program(t.env);
      EXPECT_EQ(errorOf(program), c.message) << c.file;
    }
    // Looks at the failing file alone, since files written before it rightly hold their new
    // contents.
    EXPECT_EQ(readFile(t.dir / c.file), old.at(c.file)) << c.file;
    EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << c.file;
    // The search starts at the typed name of the failing file, because "Saved" may rightly appear
    // earlier: when the log fails, the keys have already been confirmed.
    EXPECT_EQ(t.terminal.transcript().find("Saved", t.terminal.transcript().find(c.file + "\n")),
              std::string::npos)
        << c.file;
  }
}

// A failed sync of the folder, once the new file has the name, is a failed
// write too: the run stops with its message and confirms nothing, and the
// name holds the new file (a power cut might undo it).
TEST(BinProgramFiles, AFailedSyncOfTheFolderIsReported) {
  struct Case {
    std::string file;
    std::vector<std::string> replies;
    std::string starts;  // what the name then holds
  };
  for (const Case& c : {Case{"sub/out.bin", {"sub/out.bin", "in.bin", "E"}, ""},
                        Case{"sub/k.key", {"out.bin", "in.bin", "E", "Y", "sub/k.key", ""}, "* HDR KVELTAR1 "},
                        Case{"sub/my.log", {"out.bin", "in.bin", "E", "N", "Y", "sub/my.log"}, " \r\n <<<<< "}}) {
    TestEnv t(testing::failingFolderSyncOf("/sub", EIO));
    std::filesystem::create_directory(t.dir / "sub");
    writeFile(t.dir / "in.bin", std::string(600, 'i'));
    writeFile(t.dir / c.file, "old\r\n");
    for (const auto& line : script(startUp("N", "N", "C"), c.replies)) t.terminal.reply(line);
    {
      BinaryProgram program(t.env);
      EXPECT_EQ(errorOf(program), "Device I/O error") << c.file;
    }
    const std::string now = readFile(t.dir / c.file);
    EXPECT_NE(now, "old\r\n") << c.file;
    EXPECT_TRUE(now.starts_with(c.starts)) << c.file << ": " << now.substr(0, 40);
    EXPECT_EQ(hiddenFiles(t), std::set<std::string>{}) << c.file;
    EXPECT_EQ(t.terminal.transcript().find("Saved", t.terminal.transcript().find(c.file + "\n")),
              std::string::npos)
        << c.file;
  }
}

// A program that writes to the file while it is rewritten in place (it
// takes no lock) and so changes its size: the run says so at its end, and
// the file holds the run's records and then what was written. Here the
// file grows while its rewrite is synced.
TEST(BinProgramFiles, InPlaceAFileWhoseSizeChangesDuringTheRunIsAStop) {
  const std::string plain(1500, 'p');
  const std::string more(100, 'm');
  TestEnv t([&](int fd) {
    const std::string path = testing::pathOf(fd);
    if (path.ends_with("/data.bin")) std::ofstream(path, std::ios::binary | std::ios::app) << more;
    return ::fsync(fd);
  });
  writeFile(t.dir / "data.bin", plain);
  for (const auto& line : script(startUp("N", "N", "C"), {"data.bin", "data.bin", "E", "N", "N"}))
    t.terminal.reply(line);
  std::optional<ErrorStop> stop;
  {
    BinaryProgram program(t.env);
    try {
      program.run();
    } catch (const ErrorStop& s) {
      stop = s;
    }
  }
  ASSERT_TRUE(stop);
  EXPECT_STREQ(stop->what(), "Device I/O error");
  EXPECT_EQ(stop->concern(),
            (Concern{"data.bin", "its size changed during the run: another program wrote to it; its first 1,536 "
                                 "bytes hold the run's records"}));
  EXPECT_EQ(t.terminal.transcript().find("Wish to Save"), std::string::npos);
  const std::string after = readFile(t.dir / "data.bin");
  ASSERT_EQ(after.size(), 1636u);
  EXPECT_EQ(after.substr(1536), more);
  EXPECT_EQ(after.find(std::string(128, 'p')), std::string::npos);
}

// In place, the file's own sync is a write like any other.
TEST(BinProgramFiles, AFailedSyncInPlaceStops) {
  // Names the data file itself and not newFileOf() as above: with one name for input and output,
  // the records are written into the existing file.
  TestEnv t(testing::failingSyncOf("/data.bin", EIO));
  writeFile(t.dir / "data.bin", std::string(600, 'd'));
  for (const auto& line : script(startUp("N", "N", "C"), {"data.bin", "data.bin", "E", "N", "N"}))
    t.terminal.reply(line);
  BinaryProgram program(t.env);
  EXPECT_EQ(errorOf(program), "Device I/O error");
  // The stop must come before the end questions, so a run whose output failed never offers to save
  // its keys or log. The last two replies stay unread.
  EXPECT_EQ(t.terminal.transcript().find("Wish to Save"), std::string::npos);
}

TEST(BinProgramFiles, DeviceOrFolderNamesRefused) {
  // Three device names and a folder, each tried as output and as input, make eight runs.
  for (const std::string device : {"CON:", "LPT1:", "CAS1:", "folder"}) {
    for (const bool asOutput : {true, false}) {
      TestEnv t;
      std::filesystem::create_directory(t.dir / "folder");
      writeFile(t.dir / "in.bin", "abc");
      // The folder is given by its full path, while device names must stay bare to be recognised
      // as such.
      const std::string name = device == "folder" ? t.path("folder") : device;
      const std::vector<std::string> files =
          asOutput ? std::vector<std::string>{name, t.path("in.bin"), "E"}
                   : std::vector<std::string>{t.path("out.bin"), name, "E"};
      for (const auto& line : script(startUp("N", "N", "C"), files)) t.terminal.reply(line);
      BinaryProgram program(t.env);
      EXPECT_EQ(errorOf(program), "Bad file name")
          << device << (asOutput ? " as output" : " as input");
      // The scripted "E" would answer this question if the program went on, so its absence shows
      // that the name was refused before the direction was asked.
      EXPECT_EQ(t.terminal.transcript().find("Encode or Decode"), std::string::npos);
      // The output name is asked for first, so when the input is the one refused, a valid output
      // name has already been given and still must create no file.
      EXPECT_FALSE(std::filesystem::exists(t.dir / "out.bin"));
      EXPECT_EQ(readFile(t.dir / "in.bin"), "abc");
    }
  }
}

TEST(BinProgramFiles, OverflowBeforeTheDirectionQuestion) {
  TestEnv t;
  // One byte above the limit is the shortest length that has to be refused.
  const std::string big(kLongestInput + 1, '\x5a');
  writeFile(t.dir / "big.bin", big);
  // The same file serves as input and output, so the final comparison also shows that opening it
  // for output changed none of its bytes.
  for (const auto& line :
       script(startUp("N", "N", "C"), {t.path("big.bin"), t.path("big.bin"), "E"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(errorOf(program), "Overflow");
  EXPECT_EQ(t.terminal.transcript().find("Encode or Decode"), std::string::npos);
  EXPECT_EQ(readFile(t.dir / "big.bin"), big);
}

// A missing input under another name stops with "File not found", as tested above. Here the
// missing name is also the output's, so the run creates the file, reads no bytes and ends
// normally.
TEST(BinProgramFiles, SameNewFileForBothIsAnEmptyInput) {
  TestEnv t;
  for (const auto& line :
       script(startUp("N", "N", "B"), {t.path("new.bin"), t.path("new.bin"), "E", "N", "N"})) {
    t.terminal.reply(line);
  }
  BinaryProgram program(t.env);
  EXPECT_EQ(program.run(), 0);
  // No input bytes mean no records, so the new file stays at zero length and is not filled up to
  // 512 bytes.
  EXPECT_EQ(std::filesystem::file_size(t.dir / "new.bin"), 0u);
}

}  // namespace
}  // namespace qz
