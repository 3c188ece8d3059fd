// Starting a program: what is wrong with the program file is said before the
// screen is touched, and the suite folder is never the current one.
#include "posix/exec_starter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/error_stop.h"
#include "support/run_program.h"
#include "support/scripted_terminal.h"
#include "support/test_env.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// A program file that would show it was run, should the starter ever reach exec.
void writeProgram(const fs::path& path, fs::perms mode) {
  writeFile(path, "#!/bin/sh\necho started\n");
  fs::permissions(path, mode);
}

struct BadProgramFile {
  const char* label;
  void (*make)(const fs::path& path);
  const char* message;
};
void PrintTo(const BadProgramFile& c, std::ostream* os) { *os << c.label; }

const BadProgramFile kBadProgramFiles[] = {
    {"Missing", [](const fs::path&) {}, "File not found"},
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "Bad file name"},
    {"NotExecutable",
     [](const fs::path& p) {
       writeProgram(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
     },
     "Permission denied"},
    {"DanglingLink",
     [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); },
     "File not found"},
};

class StartRefused : public ::testing::TestWithParam<BadProgramFile> {};

TEST_P(StartRefused, SaysWhyBeforeTheScreenIsTouched) {
  TempDir suite;
  GetParam().make(suite / "KVELTAR1");
  ScriptedTerminal terminal;
  ExecStarter starter(terminal, suite.path());
  try {
    starter.start("KVELTAR1.EXE");
    FAIL() << "started";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), GetParam().message);
  }
  EXPECT_EQ(terminal.transcript(), "");
}

INSTANTIATE_TEST_SUITE_P(ProgramFiles, StartRefused, ::testing::ValuesIn(kBadProgramFiles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SuiteFolder, FolderOfTheRunningProgram) {
  TempDir dir;
  fs::create_directory(dir / "suite");
  writeProgram(dir / "suite" / "OBRANDO", fs::perms::owner_all);
  fs::create_symlink(dir / "suite" / "OBRANDO", dir / "self");
  EXPECT_EQ(suiteDirectoryOf(dir / "self"), dir / "suite");
}

TEST(SuiteFolder, UnreadableSelfLinkLeavesItUnknown) {
  TempDir dir;
  EXPECT_EQ(suiteDirectoryOf(dir / "no-such-link"), fs::path());
}

TEST(SuiteFolder, ThisTestsOwnFolder) {
  const fs::path self = fs::canonical("/proc/self/exe");
  EXPECT_EQ(runningSuiteDirectory(), self.parent_path());
}

// With the suite folder unknown, a program of the current folder is never run
// in its place, nor is a file of the current folder read as the suite's.
TEST(SuiteFolder, UnknownIsNeverTheCurrentFolder) {
  TempDir dir;
  ScopedDirectory inDir(dir.path());
  writeProgram(dir / "KVELTAR1", fs::perms::owner_all);
  writeFile(dir / "KVELTAR1.DOC", "not the suite's\r\n");
  ScriptedTerminal terminal;
  ExecStarter starter(terminal, fs::path());
  try {
    starter.start("KVELTAR1.EXE");
    FAIL() << "started";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "File not found");
  }
  EXPECT_EQ(terminal.transcript(), "");
  try {
    (void)suiteFile(fs::path(), "KVELTAR1.DOC");
    FAIL() << "found";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "File not found");
  }
}

}  // namespace
}  // namespace qz::testing
