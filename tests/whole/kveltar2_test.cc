// The built KVELTAR2, run as a user would: in a folder of its own, keyboard
// lines from a script.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace qz::testing {
namespace {

// Answers the questions up to the keys: the third "n" declines the help, and "h" is followed by 25
// typed numbers, 7932 to 197988. They are the same on each call, so a second run can decipher what
// the first enciphered.
std::vector<std::string> startUp() {
  std::vector<std::string> keys = {"n", "n", "n", "n", "n", "n", "h"};
  for (int i = 1; i <= 25; ++i) keys.push_back(std::to_string(i * 7919 + 13));
  return keys;
}

RunOptions in(const TempDir& dir) {
  RunOptions options;
  options.directory = dir.path();
  return options;
}

// The lines added here begin with the output name, then the input name and the direction; the
// output comes first.
std::vector<std::string> script(std::initializer_list<std::string> rest) {
  auto lines = startUp();
  lines.insert(lines.end(), rest);
  return lines;
}

TEST(Kveltar2, EnciphersAndDeciphersAFile) {
  TempDir dir;
  const std::string plain = "Dear diary,\r\n\r\ntoday I enciphered a file.\r\n";
  writeFile(dir / "plain.txt", plain);

  const ProgramRun enc = runProgram("KVELTAR2", script({"enc.txt", "plain.txt", "e", "n", "n"}),
                                    in(dir));
  EXPECT_EQ(enc.status, 0) << enc.screen;
  const std::string cipher = readFile(dir / "enc.txt");
  EXPECT_TRUE(cipher.starts_with("V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n"));
  // The header line takes 42 characters and CR LF, 44 bytes in all. The rest has the size of the
  // plain text, so enciphering keeps the length.
  EXPECT_EQ(cipher.size(), 44 + plain.size());
  EXPECT_EQ(cipher.find("Dear"), std::string::npos);

  // This is a new process; it shares nothing with the first run but the typed keys and the
  // enciphered file.
  const ProgramRun dec = runProgram("KVELTAR2", script({"dec.txt", "enc.txt", "d", "n", "n"}),
                                    in(dir));
  EXPECT_EQ(dec.status, 0) << dec.screen;
  EXPECT_EQ(readFile(dir / "dec.txt"), plain);
  EXPECT_NE(dec.screen.find("File Header: V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\n"),
            std::string::npos);
}

// The first line of the input is taken as its header and shown in the message. The program stops
// there, before the question about saving keys, so the last two replies stay unread.
TEST(Kveltar2, RefusesAFileThatWasNeverEnciphered) {
  TempDir dir;
  writeFile(dir / "plain.txt", "just text\r\n");
  const ProgramRun run = runProgram("KVELTAR2", script({"out.txt", "plain.txt", "d", "n", "n"}),
                                    in(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.screen.find("* * * File was never Encoded by V1.53 KVELTAR2\n"
                              "      file header = just text\n") != std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find("Wish to Save"), std::string::npos);
}

TEST(Kveltar2, KeyboardToScreenEndsAtTheMarker) {
  TempDir dir;
  const ProgramRun run =
      runProgram("KVELTAR2", script({"CON:", "CON:", "e", "attack at dawn", "//END", "n", "n"}),
                 in(dir));
  EXPECT_EQ(run.status, 0) << run.screen;
  const std::string typed = "--> Terminate Console Input with use '//END'\n\nattack at dawn\n";
  const auto at = run.screen.find(typed);
  ASSERT_NE(at, std::string::npos) << run.screen;
  const std::string after = run.screen.substr(at + typed.size());
  // "attack at dawn" has 14 characters, and its enciphered line must be as long, so the line end
  // is expected at offset 14.
  EXPECT_EQ(after.substr(14, 2), "\n\n");  // the enciphered line, then an empty line
  EXPECT_NE(after.find("//END\n\nWish to Save newly Computed KEYS"), std::string::npos);
}

TEST(Kveltar2, EndOfInputStopsWithStatusOne) {
  TempDir dir;
  // Two replies reach the help question, which is shown before the missing third one stops the
  // program.
  const ProgramRun run = runProgram("KVELTAR2", {"n", "n"}, in(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.screen.ends_with("Do you wish some instructions/Help (Y or N) ? \nInput past end\n"))
      << run.screen;
}

TEST(Kveltar2, ShowsItsDocumentationFromTheSuiteFolder) {
  TempDir dir;
  // A decoy in the working folder: its text on the screen would mean that the documentation was
  // taken from there.
  writeFile(dir / "KVELTAR2.DOC", "not this one\r\n");
  const ProgramRun run = runProgram("KVELTAR2", {"n", "n", "y", "n"}, in(dir));
  EXPECT_EQ(run.screen.find("not this one"), std::string::npos);
  EXPECT_NE(run.screen.find("=======================\nWish More Documentation ( N or <CR> ) ? n\n"),
            std::string::npos)
      << run.screen;
}

}  // namespace
}  // namespace qz::testing
