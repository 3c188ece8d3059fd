#include "docindex/doc_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/screens.h"
#include "platform/error_stop.h"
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
  for (std::size_t i = 0; i < c.replies.size(); ++i) {
    t.terminal.reply(c.replies[i]);
    dialogue += kIndexQuestion + c.replies[i] + "\n";
    if (i + 1 < c.replies.size()) dialogue += kRedo;  // every reply but the last is refused
  }
  std::optional<std::string> started;
  try {
    EXPECT_EQ(runDocumentationIndex(t.env), kExitNormal);
  } catch (const ProgramStarted& s) {
    started = s.program;
  }
  EXPECT_EQ(started, c.backToMenu ? std::optional<std::string>("OBRANDO.EXE") : std::nullopt);
  EXPECT_EQ(t.terminal.transcript(), kIndexScreen + dialogue);
  EXPECT_TRUE(t.terminal.scriptDone());
}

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
    runDocumentationIndex(t.env);
    FAIL() << "the index ended normally";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
  EXPECT_EQ(t.terminal.transcript(), kIndexScreen + kIndexQuestion);
}

}  // namespace
}  // namespace qz::testing
