// The end of input at every question of every program: each complete script
// below is cut after each of its replies. The program must stop at once with
// "Input past end" and status 1, and write nothing but the files the replies
// given so far named.

#include <algorithm>

#include "faults/fault_fixture.h"

namespace qz::faults {
namespace {

struct Script {
  // Also becomes part of the test name, so it must be unique and made of letters and digits.
  std::string name;
  std::string program;
  // One reply for each question, refused ones included. A missing or extra reply would shift all
  // later ones onto the wrong question.
  std::vector<std::string> replies;
  std::set<std::string> outputs;  // the files the dialogue names for writing
};

std::vector<std::string> lowNumbers() {
  return {"10000000", "1234567", "2345678", "3456789", "4567890", "5678901", "6789012", "7890123"};
}

std::vector<std::string> lowPasswords() {
  return {"short", "alpha1", "bravo2", "charlie3", "delta4", "echo55", "foxtrot6", "golf77"};
}

// A, then B (42 characters), then C (102 characters on two lines).
std::vector<std::string> highPasswords() {
  // The last two entries are the two lines of C: 60 + 42 = 102 characters.
  return {"abc", "secret", std::string(42, 'b'), std::string(60, 'c'), std::string(42, 'C')};
}

// Starts a dialogue with refused answers mixed in, such as "x" before "H" and "1,2" before the
// numbers, so that the cuts also fall on questions asked a second time. An empty mode selects the
// dialogue of KVELTAR2, which has no mode question but asks about debugging statistics.
std::vector<std::string> withColourHelpAndRefusals(const std::string& mode) {
  std::vector<std::string> r = {"maybe", "n", "y"};
  if (!mode.empty()) r.push_back(mode);
  r = r + std::vector<std::string>{"y", "", "n"};  // help: two pages
  if (mode.empty()) r.push_back("y");              // debugging statistics
  return r + std::vector<std::string>{"n", "N", "x", "H", "0", "1,2"} + highNumbers();
}

std::vector<Script> scripts() {
  using V = std::vector<std::string>;
  // The inputs these scripts name come from prepare(). Programs that go back to the menu need a
  // last "9" to leave it: FENDRIL returns there on "n", and "9" then ends the run normally.
  return {
      {"TextHighNumbers",
       "KVELTAR2",
       withColourHelpAndRefusals("") + V{"out.txt", "plain.txt", "e", "y", "k.key", "", "y", ""},
       {"out.txt", "k.key", "MORVATH2.LOG"}},
      {"TextLowNumbersConsole",
       "KVELTAR2",
       V{"n", "n", "n", "n", "n", "n", "l"} + lowNumbers() +
           V{"", "CON:", "con:", "e", "attack at dawn", "", "//END", "n", "n"},
       {}},
      {"TextHighPasswords",
       "KVELTAR2",
       V{"n", "n", "n", "n", "n", "a", "h"} + highPasswords() +
           V{"", "out.txt", "plain.txt", "e", "n", "n"},
       {"out.txt"}},
      {"TextLowPasswordsDecode",
       "KVELTAR2",
       V{"n", "n", "n", "n", "n", "a", "l"} + lowPasswords() +
           V{"", "dec.txt", "enc.txt", "d", "n", "n"},
       {"dec.txt"}},
      {"TextKeyFile",
       "KVELTAR2",
       V{"n", "n", "n", "n", "y", "k.key", "", "out.txt", "plain.txt", "e", "y", "k2.key", "", "y",
         "my.log"},
       {"out.txt", "k2.key", "my.log"}},
      {"BinaryHighNumbers",
       "KVELTAR1",
       withColourHelpAndRefusals("c") + V{"out.bin", "plain.bin", "e", "y", "k.key", "", "y", ""},
       {"out.bin", "k.key", "MORVATH1.LOG"}},
      {"BinaryLowNumbersInPlace",
       "KVELTAR1",
       V{"n", "n", "b", "n", "n", "n", "l"} + lowNumbers() +
           V{"", "plain.bin", "plain.bin", "d", "n", "n"},
       {"plain.bin"}},
      {"BinaryHighPasswords",
       "KVELTAR1",
       V{"n", "n", "c", "n", "n", "a", "h"} + highPasswords() +
           V{"", "out.bin", "plain.bin", "e", "n", "n"},
       {"out.bin"}},
      {"BinaryLowPasswords",
       "KVELTAR1",
       V{"n", "n", "b", "n", "n", "a", "l"} + lowPasswords() +
           V{"", "out.bin", "plain.bin", "e", "n", "n"},
       {"out.bin"}},
      {"BinaryKeyFile",
       "KVELTAR1",
       V{"n", "n", "b", "n", "y", "k.key", "", "out.bin", "plain.bin", "e", "n", "y", "my.log"},
       {"out.bin", "my.log"}},
      // Through the menu into every small program and back.
      {"LauncherRound",
       "OBRANDO",
       V{"abc", "40000", "4", "victim.txt", "", "3", "n", "5", "0", "3", "y", "5", "", "9"},
       {"victim.txt"}},
      {"DocumentationIndex", "FENDRIL", V{"n", "9"}, {}},
      {"Erase", "SKALMOR", V{"x,y", "victim.txt", "", "9"}, {"victim.txt"}},
      {"ChoiceVerifier", "TRELVIK1", V{"abc", "7", "1", "n", "9"}, {}},
      {"SelfVerifier", "TRELVIK2", V{"x,y", "", "9"}, {}},
  };
}

// Writes the files that the scripts read, erase or overwrite, with the same content each time, so
// that two runs differ just in their replies.
void prepare(const Folder& folder) {
  folder.write("plain.txt", "Dear diary,\r\n\r\ntoday I enciphered a file.\r\n");
  folder.write("enc.txt", "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\nq!Xz\r\n");
  folder.write("k.key", joinLines(keyFileLines()));
  std::string bytes(1500, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 5);
  folder.write("plain.bin", bytes);
  folder.write("victim.txt", std::string(300, 'v'));
}

// Shows the script's name in failure messages instead of a dump of its fields.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class FaultEndOfInput : public ::testing::TestWithParam<Script> {};

// The other test relies on this one: if the whole script ends normally, its replies fit the
// questions, and a cut after any of them falls where another reply is still expected.
TEST_P(FaultEndOfInput, TheWholeScriptEndsNormally) {
  const Script& script = GetParam();
  Folder folder;
  prepare(folder);
  const Outcome run = folder.run(script.program, script.replies);
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_EQ(run.screen.find("Input past end"), std::string::npos);
  EXPECT_TRUE(endsInDefaultColours(run.screen));
}

TEST_P(FaultEndOfInput, StopsAtEveryQuestion) {
  const Script& script = GetParam();
  // Runs from no reply up to all but the last. The four replies of the Erase script give four
  // runs, with 0, 1, 2 and 3 replies.
  for (std::size_t given = 0; given < script.replies.size(); ++given) {
    const std::vector<std::string> replies(script.replies.begin(),
                                           script.replies.begin() + static_cast<long>(given));
    // A new folder for each cut, because an earlier run may have changed its inputs, as the
    // in-place script does with plain.bin.
    Folder folder;
    prepare(folder);
    const Snapshot before = folder.shot();
    const Outcome run = folder.run(script.program, replies);
    const std::string where = script.name + " after " + std::to_string(given) + " replies";
    EXPECT_EQ(run.status, 1) << where << "\n" << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, "Input past end")) << where << "\n" << tail(run.screen);
    // The first and the last occurrence are the same, so the message appears once and not again
    // from another program on the way out.
    EXPECT_EQ(run.screen.find("Input past end"), run.screen.rfind("Input past end")) << where;
    EXPECT_TRUE(endsInDefaultColours(run.screen)) << where;
    // Files that may have changed by this cut. For the Erase script nothing may change after
    // "x,y", and victim.txt may once its own name has been given.
    std::set<std::string> named;
    for (const auto& output : script.outputs) {
      // The default logs are accepted with an empty reply, so their names never occur among the
      // replies and are allowed at each cut.
      if (std::find(replies.begin(), replies.end(), output) != replies.end() ||
          output.starts_with("MORVATH")) {
        named.insert(output);
      }
    }
    EXPECT_EQ(touchedBeyond(before, folder.shot(), named), std::set<std::string>{}) << where;
  }
}

// The end of input while text is typed at the keyboard ends the text as
// "//END" does: the output is complete, and the next question stops.
TEST(FaultEndOfInput, DuringConsoleTextTheOutputIsComplete) {
  Folder folder;
  prepare(folder);
  // The three typed lines match plain.txt, including the empty one, which counts as text and does
  // not end the input.
  const Outcome run =
      folder.run("KVELTAR2", textStart() + std::vector<std::string>{"out.txt", "CON:", "e",
                                                                    "Dear diary,", "",
                                                                    "today I enciphered a file."});
  EXPECT_EQ(run.status, 1) << tail(run.screen);
  EXPECT_TRUE(endsWithStop(run.screen, "Input past end")) << tail(run.screen);
  // The question follows the typed text directly, which shows that the end of input closed the
  // text and that the stop came one question later.
  EXPECT_NE(run.screen.find("today I enciphered a file.\n\n"
                            "Wish to Save newly Computed KEYS to a FILE (Y or N) ? \n"
                            "Input past end\n"),
            std::string::npos)
      << tail(run.screen);
  const Outcome back = folder.run(
      "KVELTAR2", textStart() + std::vector<std::string>{"dec.txt", "out.txt", "d", "n", "n"});
  EXPECT_EQ(back.status, 0) << tail(back.screen);
  // A complete output deciphers to the same bytes as plain.txt, with its last line and line end in
  // place.
  EXPECT_EQ(folder.read("dec.txt"), folder.read("plain.txt"));
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultEndOfInput, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::faults
