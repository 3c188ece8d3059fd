// The built programs, run as a user runs them: each one replaces the last in
// the same process, reading the same keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/screens.h"
#include "support/run_program.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// What the real terminal writes for a clear screen, and what a start writes
// before the started program: a line end, the default colours, a clear screen.
const std::string kClear = "\x1b[2J\x1b[H";
const std::string kStart = "\n\x1b[0m" + kClear;

RunOptions inDir(const TempDir& dir) {
  RunOptions options;
  options.directory = dir.path();
  return options;
}

TEST(SmallPrograms, MenuIntoTheIndexAndTheEraseAndOut) {
  TempDir dir;
  writeFile(dir / "scratch.txt", "a line of secrets\r\n");
  writeFile(dir / "other.txt", "stays");

  const ProgramRun run = runProgram("OBRANDO", {"3", "N", "4", "scratch.txt", "", "9"}, inDir(dir));

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, kClear + menuScreen() + kMenuPrompt + "3\n" + kStart +         // OBRANDO
                            kIndexScreen + kIndexQuestion + "N\n" + kStart +             // FENDRIL
                            kClear + menuScreen() + kMenuPrompt + "4\n" + kStart +       // OBRANDO
                            kEraseTitle + kErasePrompt + "scratch.txt\n" +               // SKALMOR
                            eraseReport("128", "scratch.txt") + "\n" + kStart +
                            kClear + menuScreen() + kMenuPrompt + "9\n" + kClear);       // OBRANDO
  EXPECT_FALSE(fs::exists(dir / "scratch.txt"));
  EXPECT_EQ(readFile(dir / "other.txt"), "stays");
}

TEST(SmallPrograms, IndexAnsweredYEndsAtTheCommandPrompt) {
  TempDir dir;
  const ProgramRun run = runProgram("FENDRIL", {"Y"}, inDir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, kIndexScreen + kIndexQuestion + "Y\n");
}

TEST(SmallPrograms, EraseOfAMissingFileStopsWithStatusOne) {
  TempDir dir;
  const ProgramRun run = runProgram("SKALMOR", {"missing.txt"}, inDir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.screen, kEraseTitle + kErasePrompt + "missing.txt\nFile not found\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The suite folder, not the current one, is where programs are found: a
// launcher alone in its folder cannot start option 1, whatever the current
// folder holds.
TEST(SmallPrograms, MissingProgramFileStopsTheLauncher) {
  TempDir suite, dir;
  fs::copy_file(fs::path(QZ_SUITE_DIR) / "OBRANDO", suite / "OBRANDO");
  writeFile(dir / "KVELTAR1", "#!/bin/sh\necho started from the current folder\n");
  fs::permissions(dir / "KVELTAR1", fs::perms::owner_all);
  RunOptions options = inDir(dir);
  options.suiteDirectory = suite.path();
  const ProgramRun run = runProgram("OBRANDO", {"1"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.screen, kClear + menuScreen() + kMenuPrompt + "1\nFile not found\n");
}

}  // namespace
}  // namespace qz::testing
