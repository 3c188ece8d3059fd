#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/screens.h"
#include "posix/exec_starter.h"
#include "run/error_stop.h"
#include "support/test_env.h"

namespace qz::testing {
namespace {

struct MenuCase {
  const char* label;
  std::vector<std::string> replies;
  std::optional<std::string> started;  // none: the screen is cleared and the launcher ends
  std::string dialogue;                // everything after the menu and its blank line
};

// Runs the launcher; the program it started, if any.
std::optional<std::string> runMenu(TestEnv& t) {
  // A start leaves runLauncher by exception, so the exit code is compared only when nothing was
  // started. An ErrorStop is not caught here and fails the calling test.
  try {
    EXPECT_EQ(runLauncher(t.env), kExitNormal);
  } catch (const ProgramStarted& started) {
    return started.program;
  }
  return std::nullopt;
}

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.label; }

class MenuReplies : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuReplies, StartTheOptionOrEnd) {
  const MenuCase& c = GetParam();
  TestEnv t;
  // All replies are queued first, because runMenu does not come back until the launcher has ended
  // or started a program.
  for (const auto& r : c.replies) t.terminal.reply(r);
  EXPECT_EQ(runMenu(t), c.started);
  EXPECT_EQ(t.terminal.transcript(), "{CLS}" + menuScreen() + c.dialogue);
  // A reply left over would mean the launcher stopped asking too early, for example at "abc"
  // without reaching the 9 behind it.
  EXPECT_TRUE(t.terminal.scriptDone());
}

const std::string P = kMenuPrompt;

INSTANTIATE_TEST_SUITE_P(
    Options, MenuReplies,
    ::testing::Values(
        MenuCase{"Nine", {"9"}, std::nullopt, P + "9\n{CLS}"},
        MenuCase{"Zero", {"0"}, std::nullopt, P + "0\n{CLS}"},
        MenuCase{"Six", {"6"}, std::nullopt, P + "6\n{CLS}"},
        MenuCase{"MinusOne", {"-1"}, std::nullopt, P + "-1\n{CLS}"},
        MenuCase{"Largest", {"32767"}, std::nullopt, P + "32767\n{CLS}"},
        MenuCase{"Smallest", {"-32768"}, std::nullopt, P + "-32768\n{CLS}"},
        MenuCase{"Empty", {""}, std::nullopt, P + "\n{CLS}"},
        MenuCase{"Blanks", {"   "}, std::nullopt, P + "   \n{CLS}"},
        MenuCase{"One", {"1"}, "KVELTAR1.EXE", P + "1\n"},
        MenuCase{"Two", {"2"}, "KVELTAR2.EXE", P + "2\n"},
        MenuCase{"Three", {"3"}, "FENDRIL.EXE", P + "3\n"},
        MenuCase{"Four", {"4"}, "SKALMOR.EXE", P + "4\n"},
        MenuCase{"Five", {"5"}, "TRELVIK1.EXE", P + "5\n"},
        MenuCase{"TwoAndAHalf", {"2.5"}, "FENDRIL.EXE", P + "2.5\n"},
        MenuCase{"OneHalf", {"0.5"}, "KVELTAR1.EXE", P + "0.5\n"},
        MenuCase{"JustBelowOneHalf", {"0.49"}, std::nullopt, P + "0.49\n{CLS}"},
        MenuCase{"MinusTwoAndAHalf", {"-2.5"}, std::nullopt, P + "-2.5\n{CLS}"},
        MenuCase{"Exponent", {"3E0"}, "FENDRIL.EXE", P + "3E0\n"},
        MenuCase{"FourInBlanks", {" 4 "}, "SKALMOR.EXE", P + " 4 \n"},
        MenuCase{"Letters", {"abc", "9"}, std::nullopt, P + "abc\n" + kRedo + P + "9\n{CLS}"},
        MenuCase{"TwoItems", {"1,2", "9"}, std::nullopt, P + "1,2\n" + kRedo + P + "9\n{CLS}"},
        MenuCase{"TrailingLetter", {"4x", "3"}, "FENDRIL.EXE", P + "4x\n" + kRedo + P + "3\n"},
        MenuCase{"Quoted", {"\"3\"", "9"}, std::nullopt, P + "\"3\"\n" + kRedo + P + "9\n{CLS}"},
        MenuCase{"TooLarge", {"40000", "9"}, std::nullopt,
                 P + "40000\nOverflow\n" + kRedo + P + "9\n{CLS}"},
        MenuCase{"RoundsBeyond", {"32767.5", "-32768.5", "1"}, "KVELTAR1.EXE",
                 P + "32767.5\nOverflow\n" + kRedo + P + "-32768.5\nOverflow\n" + kRedo + P + "1\n"},
        MenuCase{"RefusedTwice", {"x", "40000", "4"}, "SKALMOR.EXE",
                 P + "x\n" + kRedo + P + "40000\nOverflow\n" + kRedo + P + "4\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Menu, EveryLineIsSixtyThreeCharacters) {
  const std::string screen = menuScreen();
  std::size_t lines = 0;
  // Each pass measures from the start of a line to its line end, which is not counted in the
  // length.
  for (std::size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1) {
    if (++lines <= 19) {
      EXPECT_EQ(end - at, kMenuLineLength) << "line " << lines;
    }
  }
  EXPECT_EQ(lines, 20u);  // the menu and the line holding one blank
}

TEST(Menu, OptionTable) {
  EXPECT_EQ(menuProgram(1), "KVELTAR1.EXE");
  EXPECT_EQ(menuProgram(5), "TRELVIK1.EXE");
  // 0 and 6 lie just outside the options; 9, the exit shown on the menu, has no program either and
  // so ends like other unlisted numbers.
  for (int other : {-32768, -1, 0, 6, 9, 32767}) EXPECT_FALSE(menuProgram(other)) << other;
}

TEST(Menu, MissingProgramFileStopsWithoutTheMenuAgain) {
  TestEnv t;
  TempDir emptySuite;
  ExecStarter starter(t.terminal, emptySuite.path());
  Env env{t.terminal, t.clock, t.files, starter, t.signals, emptySuite.path()};
  t.terminal.reply("1");
  try {
    runLauncher(env);
    FAIL() << "the launcher ended normally";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "File not found");
  }
  EXPECT_EQ(t.terminal.transcript(), "{CLS}" + menuScreen() + P + "1\n");
}

TEST(Menu, EndOfInputStops) {
  TestEnv t;
  t.terminal.reply("abc");
  try {
    runLauncher(t.env);
    FAIL() << "the launcher ended normally";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Input past end");
  }
  // The refused "abc" uses up the only reply, so the second prompt stands last, with no echo or
  // line end after it.
  EXPECT_EQ(t.terminal.transcript(), "{CLS}" + menuScreen() + P + "abc\n" + kRedo + P);
}

}  // namespace
}  // namespace qz::testing
