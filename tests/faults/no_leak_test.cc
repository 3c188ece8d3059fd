// What the built programs must never let out, whatever the user or the
// system does: passwords on the screen, the keys in a core dump, screen text
// in a file that took the number of a closed standard descriptor; and how
// they stop when memory runs out.

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "faults/replies.h"

namespace qz::faults {
namespace {

// --- passwords -------------------------------------------------------------

struct PasswordRun {
  std::string name;
  std::string program;
  std::vector<std::string> before;     // the replies up to the first password
  std::vector<std::string> passwords;  // typed in this order, too short ones included
  std::vector<std::string> shown;      // how each shows: its prompt and stars
};

void PrintTo(const PasswordRun& r, std::ostream* os) { *os << r.name; }

std::string stars(const std::string& password) { return std::string(password.size(), '*'); }

// A password too short for entry 1, then the seven.
PasswordRun lowRun(std::string name, std::string program, std::vector<std::string> before) {
  const std::vector<std::string> seven = {"Sesame",   "Kumquat-7", "Marmalade", "Zeppelin",
                                          "Quixotic", "Juxtapose", "Xylophone!"};
  const auto prompt = [](int k, const std::string& password) {
    return "[ " + std::to_string(k) + " ] Enter Password: " + stars(password) + "\n";
  };
  PasswordRun run{std::move(name), std::move(program), std::move(before), {"Qwert"}, {}};
  run.shown.push_back(prompt(1, "Qwert"));
  for (int k = 1; k <= 7; ++k) {
    run.passwords.push_back(seven[static_cast<std::size_t>(k - 1)]);
    run.shown.push_back(prompt(k, run.passwords.back()));
  }
  return run;
}

PasswordRun highRun(std::string name, std::string program, std::vector<std::string> before) {
  const std::string a = "Gondwana";
  const std::string b = "Pangaea supercontinent broke apart long ago!";
  const std::string c1 = "Laurasia drifted north while Gondwana drifted south; then...";
  const std::string c2 = "the Tethys Ocean closed and the Alps arose.";
  PasswordRun run{std::move(name), std::move(program), std::move(before), {a, b, c1, c2}, {}};
  for (const auto& p : run.passwords) run.shown.push_back("Password:" + stars(p) + "\n");
  return run;
}

std::vector<PasswordRun> passwordRuns() {
  return {
      lowRun("TextLow", "KVELTAR2", {"n", "n", "n", "n", "n", "a", "l"}),
      lowRun("BinaryLow", "KVELTAR1", {"n", "n", "b", "n", "n", "a", "l"}),
      highRun("TextHigh", "KVELTAR2", {"n", "n", "n", "n", "n", "a", "h"}),
      highRun("BinaryHigh", "KVELTAR1", {"n", "n", "c", "n", "n", "a", "h"}),
  };
}

class Passwords : public ::testing::TestWithParam<PasswordRun> {};

// A scripted run shows one "*" per character of a password, and the
// password nowhere.
TEST_P(Passwords, ShowAsStarsOnlyInAScriptedRun) {
  const PasswordRun& r = GetParam();
  Folder folder;
  const Outcome run = folder.run(r.program, r.before + r.passwords + std::vector<std::string>{""});
  // The run goes on to the file questions; the end of input stops it there.
  EXPECT_EQ(run.status, 1) << tail(run.screen);
  EXPECT_NE(run.screen.find("The following Numeric Keys/Seeds were generated:"), std::string::npos)
      << tail(run.screen);
  std::size_t at = 0;
  for (std::size_t i = 0; i < r.passwords.size(); ++i) {
    EXPECT_EQ(run.screen.find(r.passwords[i]), std::string::npos) << r.passwords[i];
    const std::size_t shown = run.screen.find(r.shown[i], at);
    EXPECT_NE(shown, std::string::npos) << r.shown[i] << "\n" << run.screen;
    if (shown != std::string::npos) at = shown + r.shown[i].size();
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, Passwords, ::testing::ValuesIn(passwordRuns()),
                         [](const auto& info) { return info.param.name; });

// --- core dumps ------------------------------------------------------------

struct FirstQuestion {
  std::string program;
  std::string question;
};

void PrintTo(const FirstQuestion& q, std::ostream* os) { *os << q.program; }

const std::vector<FirstQuestion> kFirstQuestions = {
    {"OBRANDO", " Enter Which Option NUMBER ====> ? "},
    {"KVELTAR1", "Does your Terminal Support IBM Clear (CLS) Screen (Y or N) ? "},
    {"KVELTAR2", "Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? "},
    {"FENDRIL", "Wish to EXIT and not return to main MENU (Y or N): ? "},
    {"SKALMOR", "Enter File to be Erased/Deleted ? "},
    {"TRELVIK1", " Enter which NUMBER to verify ? "},
    {"TRELVIK2", " <PAUSE> Press ENTER to Continue ? "},
};

// The soft and hard limits of the core size, as /proc shows them.
std::string coreLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "none";
}

class CoreDumps : public ::testing::TestWithParam<std::tuple<FirstQuestion, int>> {};

// Ctrl-\ (SIGQUIT) and an abort (SIGABRT, as after an uncaught exception)
// end a program with a core dump by default.
TEST_P(CoreDumps, AreOffFromTheStart) {
  const auto& [q, signo] = GetParam();
  Folder folder;
  const Snapshot before = folder.shot();
  Session session(folder.start(q.program));
  ASSERT_TRUE(session.waitFor(q.question)) << tail(session.screen());
  EXPECT_EQ(coreLimits(session.pid()), "0 0");

  // Where the test may lift the program's limit again (CAP_SYS_RESOURCE),
  // this shows that the process is not dumpable either.
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ::prlimit(session.pid(), RLIMIT_CORE, &unlimited, nullptr);
  session.signal(signo);
  EXPECT_EQ(session.finish(), killedBy(signo));
  EXPECT_FALSE(session.coreDumped());
  EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, CoreDumps,
                         ::testing::Combine(::testing::ValuesIn(kFirstQuestions),
                                            ::testing::Values(SIGQUIT, SIGABRT)),
                         [](const auto& info) {
                           return std::get<0>(info.param).program +
                                  (std::get<1>(info.param) == SIGQUIT ? "_SIGQUIT" : "_SIGABRT");
                         });

// --- closed standard descriptors -------------------------------------------

struct ClosedCase {
  std::string name;
  std::string program;
  std::vector<int> closed;
  std::vector<std::string> replies;
  std::string output;  // the file the run writes
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

std::vector<ClosedCase> closedCases() {
  return {
      {"TextWithoutScreen", "KVELTAR2", {1}, text("out.txt", "plain.txt"), "out.txt"},
      {"TextWithoutErrorOutput", "KVELTAR2", {2}, text("out.txt", "plain.txt"), "out.txt"},
      {"TextWithoutEither", "KVELTAR2", {1, 2}, text("out.txt", "plain.txt"), "out.txt"},
      {"TextKeySaveWithoutScreen", "KVELTAR2", {1}, textSave("k.key"), "k.key"},
      {"BinaryWithoutScreen", "KVELTAR1", {1}, binary("out.bin", "plain.bin"), "out.bin"},
      {"BinaryWithoutEither", "KVELTAR1", {1, 2}, binary("out.bin", "plain.bin"), "out.bin"},
  };
}

void prepareInputs(const Folder& folder) {
  folder.write("plain.txt", "first line\r\nsecond line\r\n");
  folder.write("plain.bin", std::string(1500, 'b'));
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// A run with a standard descriptor closed writes the same files as one with
// all of them open: no screen text lands in a file.
TEST_P(ClosedDescriptors, LeaveTheFilesAsAnOrdinaryRun) {
  const ClosedCase& c = GetParam();
  Folder ordinary;
  prepareInputs(ordinary);
  const Outcome expected = ordinary.run(c.program, c.replies);
  ASSERT_EQ(expected.status, 0) << tail(expected.screen);

  Folder folder;
  prepareInputs(folder);
  Start start = folder.start(c.program);
  start.closedDescriptors = c.closed;
  const Outcome run = faults::run(start, c.replies);
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_TRUE(sameBytes(folder.read(c.output), ordinary.read(c.output)));
  EXPECT_EQ(touchedBeyond(ordinary.shot(), folder.shot()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosedDescriptors, ::testing::ValuesIn(closedCases()),
                         [](const auto& info) { return info.param.name; });

// With the keyboard closed, the first question meets the end of input.
TEST(ClosedDescriptors, ClosedKeyboardIsTheEndOfInput) {
  Folder folder;
  prepareInputs(folder);
  const Snapshot before = folder.shot();
  Start start = folder.start("KVELTAR2");
  start.closedDescriptors = {0};
  const Outcome run = faults::run(start, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWithStop(run.screen, "Input past end")) << tail(run.screen);
  EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{});
}

// --- exhausted memory ------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space the process has mapped, in bytes.
std::uint64_t mappedBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

struct MemoryCase {
  std::string name;
  std::string program;
  std::vector<std::string> replies;  // up to the question that gets the gigantic reply
  std::string question;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class ExhaustedMemory : public ::testing::TestWithParam<MemoryCase> {};

// A gigantic reply under a memory limit: "Out of memory", status 1, the
// terminal in its own colours.
TEST_P(ExhaustedMemory, StopsWithOutOfMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer maps more than any limit allows";
  const MemoryCase& c = GetParam();
  Folder folder;
  Session session(folder.start(c.program));
  for (const auto& reply : c.replies) session.reply(reply);
  ASSERT_TRUE(session.waitFor(c.question)) << tail(session.screen());
  // A few megabytes more than the program has mapped while it waits.
  const rlim_t limit = mappedBytes(session.pid()) + (4u << 20);
  const rlimit memory{limit, limit};
  ASSERT_EQ(::prlimit(session.pid(), RLIMIT_AS, &memory, nullptr), 0);
  const std::string chunk(1u << 20, 'x');
  for (int i = 0; i < 16; ++i) session.send(chunk);
  EXPECT_EQ(session.finish(), 1) << tail(session.screen());
  EXPECT_TRUE(endsWithStop(session.screen(), "Out of memory")) << tail(session.screen());
  EXPECT_TRUE(endsInDefaultColours(session.screen()));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExhaustedMemory,
    ::testing::Values(MemoryCase{"TextQuestion", "KVELTAR2", {"n", "y"},
                                 "Do you wish some instructions/Help (Y or N) ? "},
                      MemoryCase{"BinaryPassword", "KVELTAR1", {"n", "y", "c", "n", "n", "a", "l"},
                                 "[ 1 ] Enter Password: "},
                      MemoryCase{"EraseName", "SKALMOR", {}, "Enter File to be Erased/Deleted ? "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::faults
