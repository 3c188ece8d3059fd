// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), SIGTERM and a hang-up (SIGHUP) while a
// program waits for a reply: the program ends by the signal (and leaves no
// core dump), the terminal is back in its own colours, and
// every file is as the run had left it at that question: nothing named later
// exists, nothing named earlier is half written.

#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include "faults/replies.h"

namespace qz::faults {
namespace {

struct Interrupt {
  std::string name;
  std::string program;
  std::vector<std::string> replies;  // the replies before the question
  std::string question;              // the screen ends with it while the program waits
  std::set<std::string> named;       // may have changed; nothing else may
  std::function<void(const Folder&)> check = [](const Folder&) {};
};

void PrintTo(const Interrupt& i, std::ostream* os) { *os << i.name; }

const std::string kPlainText = "first line\r\nsecond line\r\n";
const std::string kHeader = "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n";
const std::string kOldOutput = "an older output\r\n";

void prepare(const Folder& folder) {
  folder.write("plain.txt", kPlainText);
  folder.write("out.txt", kOldOutput);
  folder.write("plain.bin", std::string(1500, 'b'));
  folder.write("victim.txt", std::string(300, 'v'));
}

// Colour installed, then the rest of the start-up answered no.
std::vector<std::string> colouredText() {
  return std::vector<std::string>{"n", "y", "n", "n", "n", "n", "h"} + highNumbers();
}
std::vector<std::string> colouredBinary() {
  return std::vector<std::string>{"n", "y", "c", "n", "n", "n", "h"} + highNumbers();
}

std::size_t lineCount(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++n;
  return n;
}

std::vector<Interrupt> interrupts() {
  using V = std::vector<std::string>;
  const std::string save = "Wish to Save newly Computed KEYS to a FILE (Y or N) ? ";
  const std::string pause = " <PAUSE> Press Enter to Continue ";
  return {
      {"TextFirstQuestion",
       "KVELTAR2",
       {},
       "Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ",
       {}},
      {"TextKeyType", "KVELTAR2", {"n", "y", "n", "n", "n"}, " (N or A) ? ", {}},
      // The output is named, but its name keeps the old file.
      {"TextInputName",
       "KVELTAR2",
       colouredText() + V{"out.txt"},
       "Enter Input FILE (full name): ? ",
       {}},
      // Not written to yet: the output is as it was.
      {"TextDirection",
       "KVELTAR2",
       colouredText() + V{"out.txt", "plain.txt"},
       "Encode or Decode (E or D) ? ",
       {},
       [](const Folder& f) { EXPECT_EQ(f.read("out.txt"), kOldOutput); }},
      // Typed lines not yet all given: the output is as it was, and no new
      // file is left beside it.
      {"TextTypedLines",
       "KVELTAR2",
       colouredText() + V{"out.txt", "CON:", "e", "attack at dawn"},
       "attack at dawn\n",
       {},
       [](const Folder& f) { EXPECT_EQ(f.read("out.txt"), kOldOutput); }},
      {"TextSaveQuestion",
       "KVELTAR2",
       colouredText() + V{"out.txt", "plain.txt", "e"},
       save,
       {"out.txt"},
       [](const Folder& f) {
         EXPECT_TRUE(f.read("out.txt").starts_with(kHeader));
         EXPECT_EQ(lineCount(f.read("out.txt")), 3u);
       }},
      {"TextKeyFileName",
       "KVELTAR2",
       colouredText() + V{"out.txt", "plain.txt", "e", "y"},
       "Enter the Fully Qualified Output Key File Name: ? ",
       {"out.txt"}},
      // The key file is written and closed before it is confirmed.
      {"TextPauseAfterSave",
       "KVELTAR2",
       colouredText() + V{"out.txt", "plain.txt", "e", "y", "k.key"},
       pause,
       {"out.txt", "k.key"},
       [](const Folder& f) {
         EXPECT_EQ(lineCount(f.read("k.key")), 28u);
         EXPECT_EQ(fs::status(f / "k.key").permissions(),
                   fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"TextLogName",
       "KVELTAR2",
       colouredText() + V{"out.txt", "plain.txt", "e", "n", "y"},
       "Enter Log File Name: ? ",
       {"out.txt"}},
      // The output is named, but nothing is written under its name yet.
      {"BinaryDirection",
       "KVELTAR1",
       colouredBinary() + V{"out.bin", "plain.bin"},
       "Encode or Decode (E or D) ? ",
       {},
       [](const Folder& f) { EXPECT_FALSE(f.has("out.bin")); }},
      {"BinaryInPlaceSaveQuestion",
       "KVELTAR1",
       colouredBinary() + V{"plain.bin", "plain.bin", "e"},
       "Wish to Save newly Computed Keys to a File (Y or N) ? ",
       {"plain.bin"},
       [](const Folder& f) {
         const std::string after = f.read("plain.bin");
         EXPECT_EQ(after.size(), 1536u);
         EXPECT_EQ(after.find(std::string(128, 'b')), std::string::npos);
       }},
      {"BinaryKeyDisplay",
       "KVELTAR1",
       {"n", "y", "b", "n", "n", "n", "l", "1234567", "2345678", "3456789", "4567890", "5678901",
        "6789012", "7890123"},
       pause,
       {}},
      {"Menu", "OBRANDO", {}, " Enter Which Option NUMBER ====> ? ", {}},
      {"TextThroughTheMenu", "OBRANDO", {"2", "n", "y", "n", "n", "n"}, " (N or A) ? ", {}},
      {"DocumentationIndex",
       "FENDRIL",
       {},
       "Wish to EXIT and not return to main MENU (Y or N): ? ",
       {}},
      {"EraseName", "SKALMOR", {}, "Enter File to be Erased/Deleted ? ", {}},
      {"ErasePause",
       "SKALMOR",
       {"victim.txt"},
       " <PAUSE> Press ENTER to Continue ? ",
       {"victim.txt"},
       [](const Folder& f) { EXPECT_FALSE(f.has("victim.txt")); }},
      {"VerifyChoice", "TRELVIK1", {}, " Enter which NUMBER to verify ? ", {}},
      {"VerifyAnother", "TRELVIK1", {"3"}, " Wish to Verify other Files (Y or N) ? ", {}},
      {"SelfVerifyPause", "TRELVIK2", {}, " <PAUSE> Press ENTER to Continue ? ", {}},
  };
}

class FaultInterrupt : public ::testing::TestWithParam<std::tuple<Interrupt, int>> {};

TEST_P(FaultInterrupt, LeavesTheTerminalAndTheFilesInOrder) {
  const auto& [c, signo] = GetParam();
  Folder folder;
  prepare(folder);
  const Snapshot before = folder.shot();
  Session session(folder.start(c.program));
  for (const auto& reply : c.replies) session.reply(reply);
  ASSERT_TRUE(session.waitFor(c.question)) << tail(session.screen());
  const std::size_t asked = session.screen().size();
  session.signal(signo);
  EXPECT_EQ(session.finish(), killedBy(signo)) << tail(session.screen());
  EXPECT_FALSE(session.coreDumped());

  const std::string& screen = session.screen();
  EXPECT_TRUE(endsInDefaultColours(screen)) << tail(screen);
  // Nothing but the reset follows the question.
  const std::string after = screen.substr(asked);
  EXPECT_TRUE(after.empty() || after == "\x1b[0m\n") << after;
  if (setColours(screen)) {
    EXPECT_EQ(after, "\x1b[0m\n");
  }
  EXPECT_EQ(touchedBeyond(before, folder.shot(), c.named), std::set<std::string>{});
  c.check(folder);
}

std::string signalName(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return std::to_string(signo);
  }
}

INSTANTIATE_TEST_SUITE_P(AtQuestions, FaultInterrupt,
                         ::testing::Combine(::testing::ValuesIn(interrupts()),
                                            ::testing::Values(SIGINT, SIGQUIT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" +
                                  signalName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qz::faults
