/*
 * Queues replies on a scripted terminal, runs the documentation index and compares the transcript
 * as one string, so an added, missing or reordered line fails. A run ends in one of three ways: a
 * return of kExitNormal, a ProgramStarted exception naming the launcher, or an ErrorStop once the
 * replies run out.
 */
#include "docindex/doc_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/screens.h"
#include "run/error_stop.h"
#include "support/test_env.h"

namespace qz::testing {
namespace {

struct IndexCase {
  const char* label;
  std::vector<std::string> replies;
  bool backToMenu;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.label; }

class IndexReplies : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexReplies, FirstCharacterDecides) {
  const IndexCase& c = GetParam();
  TestEnv t;
  std::string dialogue;
  // For {"N,Y", "y,n", "n"} this builds the question three times, with kRedo after the first two
  // replies.
  for (std::size_t i = 0; i < c.replies.size(); ++i) {
    t.terminal.reply(c.replies[i]);
    dialogue += kIndexQuestion + c.replies[i] + "\n";
    if (i + 1 < c.replies.size()) dialogue += kRedo;  // every reply but the last is refused
  }
  std::optional<std::string> started;
  try {
    // A ProgramStarted thrown here leaves before the comparison, so the exit status is checked
    // only for a normal return.
    EXPECT_EQ(runDocumentationIndex(t.env), kExitNormal);
  } catch (const ProgramStarted& s) {
    started = s.program;
  }
  EXPECT_EQ(started, c.backToMenu ? std::optional<std::string>("OBRANDO.EXE") : std::nullopt);
  EXPECT_EQ(t.terminal.transcript(), kIndexScreen + indexFolder(t.dir.path().string()) + dialogue);
  EXPECT_TRUE(t.terminal.scriptDone());
}

// Unquoted leading blanks are dropped before the first character is judged, while quotes keep the
// blank in "\" n\"", which therefore does not count as an n. A comma inside quotes belongs to the
// reply; outside them it makes the question come again.
INSTANTIATE_TEST_SUITE_P(
    Answers, IndexReplies,
    ::testing::Values(IndexCase{"N", {"N"}, true}, IndexCase{"n", {"n"}, true},
                      IndexCase{"No", {"No"}, true}, IndexCase{"never", {"never"}, true},
                      IndexCase{"BlanksThenN", {"   n"}, true},
                      IndexCase{"QuotedN", {"\"n, please\""}, true},
                      IndexCase{"Y", {"Y"}, false}, IndexCase{"y", {"y"}, false},
                      IndexCase{"yes", {"yes"}, false}, IndexCase{"x", {"x"}, false},
                      IndexCase{"Empty", {""}, false}, IndexCase{"Blanks", {"   "}, false},
                      IndexCase{"QuotedBlankThenN", {"\" n\""}, false},
                      IndexCase{"CommaAskedAgain", {"N,Y", "Y"}, false},
                      IndexCase{"CommaThenN", {"N,Y", "y,n", "n"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Index, EndOfInputStops) {
  TestEnv t;
  try {
    // No reply is queued, so the question is printed and the read after it stops the run.
    runDocumentationIndex(t.env);
    FAIL() << "the index ended normally";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
  EXPECT_EQ(t.terminal.transcript(), kIndexScreen + indexFolder(t.dir.path().string()) + kIndexQuestion);
}

// The fixed lines name DOS commands; after them, the folder where the files
// are on this system, as typed at a shell prompt.
TEST(Index, FolderWithBlanksIsQuotedForTheShell) {
  TestEnv t;
  // The test never creates this folder. The quotes must enclose the whole path, file name
  // included.
  const std::string folder = "/home/me/my suite";
  t.env.suiteDirectory = folder;
  t.terminal.reply("y");
  EXPECT_EQ(runDocumentationIndex(t.env), kExitNormal);
  EXPECT_EQ(t.terminal.transcript(), kIndexScreen +
                                         indexFolder("'/home/me/my suite/TALVIN11.DOC'", folder) +
                                         kIndexQuestion + "y\n");
}

TEST(Index, FolderThatCouldNotBeFound) {
  TestEnv t;
  // An empty path stands for an unknown folder: a notice replaces the folder lines, and the
  // question still follows.
  t.env.suiteDirectory.clear();
  t.terminal.reply("y");
  EXPECT_EQ(runDocumentationIndex(t.env), kExitNormal);
  EXPECT_EQ(t.terminal.transcript(),
            kIndexScreen + "       The folder of the documentation files could not be found.\n \n" +
                kIndexQuestion + "y\n");
}

}  // namespace
}  // namespace qz::testing
