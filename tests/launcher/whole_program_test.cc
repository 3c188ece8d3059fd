// The built programs, run as a user runs them: each one replaces the last in
// the same process, reading the same keyboard.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

// The folder of the built programs, as the running program finds it.
std::string suiteFolder() { return fs::canonical(QZ_SUITE_DIR).string(); }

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
                            kIndexScreen + indexFolder(suiteFolder()) + kIndexQuestion + "N\n" + kStart +  // FENDRIL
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
  EXPECT_EQ(run.screen, kIndexScreen + indexFolder(suiteFolder()) + kIndexQuestion + "Y\n");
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

// A program file that cannot be run is reported as what it is, by the
// launcher and by a verifier alike, before the screen is cleared.
struct Starter {
  const char* label;
  const char* program;
  const char* reply;
  const char* started;
};
struct StartFault {
  const char* label;
  void (*make)(const fs::path& path);
  const char* message;
};
struct StartCase {
  Starter starter;
  StartFault fault;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.starter.label << c.fault.label; }

const Starter kStarters[] = {{"Launcher", "OBRANDO", "1", "KVELTAR1"},
                             {"Verifier", "TRELVIK1", "5", "TRELVIK2"}};
const StartFault kStartFaults[] = {
    {"Missing", [](const fs::path&) {}, "File not found"},
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "Bad file name"},
    {"NotExecutable",
     [](const fs::path& p) {
       writeFile(p, "#!/bin/sh\necho started\n");
       fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
     },
     "Permission denied"},
};

std::vector<StartCase> startCases() {
  std::vector<StartCase> cases;
  for (const Starter& s : kStarters) {
    for (const StartFault& f : kStartFaults) cases.push_back({s, f});
  }
  return cases;
}

class StartFaults : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFaults, SaidBeforeTheScreenIsCleared) {
  const StartCase& c = GetParam();
  TempDir suite, dir;
  fs::copy_file(fs::path(QZ_SUITE_DIR) / c.starter.program, suite / c.starter.program);
  c.fault.make(suite / c.starter.started);
  RunOptions options = inDir(dir);
  options.suiteDirectory = suite.path();
  const ProgramRun run = runProgram(c.starter.program, {c.starter.reply}, options);
  EXPECT_EQ(run.status, 1);
  const std::string end = std::string(c.starter.reply) + "\n" + c.fault.message + "\n";
  EXPECT_TRUE(run.screen.ends_with(end)) << run.screen;
  // Nothing between the reply and the message: no line end, colours or clear.
  const std::string menuCleared = std::string(c.starter.program) == "OBRANDO" ? kClear : "";
  EXPECT_EQ(run.screen.find(kClear, menuCleared.size()), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("\x1b[0m"), std::string::npos) << run.screen;
}

INSTANTIATE_TEST_SUITE_P(Programs, StartFaults, ::testing::ValuesIn(startCases()),
                         [](const auto& info) {
                           return std::string(info.param.starter.label) + info.param.fault.label;
                         });

// Runs a program with /proc hidden behind an empty folder, so that the
// running program's own path cannot be read; nothing when this process may
// not make a mount namespace of its own.
std::optional<ProgramRun> runWithoutProc(const std::string& program, const std::string& keyboard,
                                         const fs::path& directory) {
  TempDir io;
  writeFile(io / "in", keyboard);
  const std::string in = (io / "in").string(), out = (io / "out").string();
  const std::string err = (io / "err").string();
  const std::string path = (fs::path(QZ_SUITE_DIR) / program).string();
  // The leak check of a sanitizer build needs /proc; what it says goes apart.
  const std::vector<std::string> env = mergedEnvironment({{"ASAN_OPTIONS", "detect_leaks=0"}});
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      ::_exit(125);
    }
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125) return std::nullopt;
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.screen = readFile(io / "out");
  run.errors = readFile(io / "err");
  return run;
}

// When the running program's own path cannot be read, the current folder
// does not stand in for the suite folder: its KVELTAR1 is never run.
TEST(SmallPrograms, UnknownSuiteFolderIsNotTheCurrentOne) {
  TempDir dir;
  writeFile(dir / "KVELTAR1", "#!/bin/sh\ntouch started-from-the-current-folder\n");
  fs::permissions(dir / "KVELTAR1", fs::perms::owner_all);
  const auto run = runWithoutProc("OBRANDO", "1\n", dir.path());
  if (!run) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->screen, kClear + menuScreen() + kMenuPrompt + "1\nFile not found\n");
  EXPECT_FALSE(fs::exists(dir / "started-from-the-current-folder"));
}

}  // namespace
}  // namespace qz::testing
