// Outputs replaced whole, and in-place runs never left part enciphered, as
// a user's machine tries them: an ending signal in the middle of a long
// text run, a file size limit below an in-place file's final size, an
// interrupt while a file is rewritten in place, and the bits that outputs
// and logs get.

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "faults/replies.h"
#include "support/process_probes.h"
#include "support/signal_table.h"

namespace qz::faults {
namespace {

using namespace std::chrono_literals;
using qz::testing::creationMask;
using qz::testing::modeOf;

const std::string kOldOutput = "an older output\r\n";

// Text lines enough for a run of many seconds on one thread.
const fs::path& largeText() {
  static TempDir dir;
  static const fs::path path = [] {
    const fs::path p = dir / "large.txt";
    std::string line;
    std::string text;
    for (int i = 0; text.size() < (40u << 20); ++i) {
      line = "line " + std::to_string(i) + " of a long letter, written to be enciphered";
      text += line + "\r\n";
    }
    writeFile(p, text);
    return p;
  }();
  return path;
}

// The new file that is to replace `name`, once it holds `bytes` or more.
bool newFileGrows(const Folder& folder, const std::string& name, std::uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& e : fs::directory_iterator(folder.path())) {
      if (!e.path().filename().string().starts_with("." + name + ".unfinished-")) continue;
      std::error_code ec;
      if (fs::file_size(e.path(), ec) >= bytes && !ec) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The signals that end a program, the four of the terminal and of kill
// first, and those of a program fault, for test names.
std::vector<int> endingSignals() {
  std::vector<int> all = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  for (const int signo : qz::testing::otherEndingSignals()) all.push_back(signo);
  return all;
}
std::vector<int> endingAndFaultSignals() {
  std::vector<int> all = endingSignals();
  for (const int signo : qz::testing::faultSignalTable()) all.push_back(signo);
  return all;
}
const auto kSignalName = [](const auto& info) { return qz::testing::signalName(info.param); };

class FaultReplacement : public ::testing::TestWithParam<int> {};

// An ending signal while a long text is enciphered into an existing output:
// the program ends by the signal at once, the output is byte for byte the
// old one, and no new file is left beside it. A program fault's signal
// ends it as it would have (no core dump), the new file removed all the
// same.
TEST_P(FaultReplacement, AnInterruptedTextRunLeavesTheOldOutput) {
  const int signo = GetParam();
  Folder folder;
  folder.write("out.txt", kOldOutput);
  fs::create_symlink(largeText(), folder / "plain.txt");
  const Snapshot before = folder.shot();
  Start start = folder.start("KVELTAR2");
  start.environment["QZSUITE_THREADS"] = "1";
  // Built with AddressSanitizer, a program would end a fault by its report.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  start.environment["ASAN_OPTIONS"] =
      std::string(sanitizer != nullptr ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
  Session session(start);
  for (const auto& reply : text("out.txt", "plain.txt", {})) session.reply(reply);
  ASSERT_TRUE(newFileGrows(folder, "out.txt", 1u << 20)) << tail(session.screen());
  session.signal(signo);
  EXPECT_EQ(session.finish(), killedBy(signo)) << tail(session.screen());
  EXPECT_FALSE(session.coreDumped());
  EXPECT_TRUE(endsInDefaultColours(session.screen()));
  EXPECT_EQ(session.screen().find("Wish to Save"), std::string::npos) << tail(session.screen());
  EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultReplacement, ::testing::ValuesIn(endingAndFaultSignals()), kSignalName);

// In place, the file is secured at its final size before any record is
// rewritten: a file size limit below it stops the run with "Disk full" and
// the file unchanged, byte for byte.
TEST(FaultInPlace, AFileSizeLimitBelowTheFinalSizeChangesNothing) {
  struct Case {
    std::size_t size;
    unsigned long limit;
    std::string mode;
  };
  for (const Case& c : {Case{1500, 1500, "C"}, Case{1500, 1535, "B"}, Case{299800, 299800, "C"},
                        Case{299800, 300031, "B"}}) {
    Folder folder;
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    folder.write("data.bin", bytes);
    const Snapshot before = folder.shot();
    Start start = folder.start("KVELTAR1");
    start.fileSizeLimit = c.limit;
    const Outcome run = faults::run(start, binaryStart(c.mode) +
                                               std::vector<std::string>{"data.bin", "data.bin", "e", "n", "n"});
    EXPECT_EQ(run.status, 1) << c.size << " " << c.limit << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, "Disk full")) << tail(run.screen);
    EXPECT_TRUE(sameBytes(folder.read("data.bin"), bytes)) << c.size << " " << c.limit;
    EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{}) << c.size;
  }
}

std::string randomBytes(std::size_t size) {
  std::mt19937_64 rng(20260522);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

// Whether any record of 512 bytes of the file is still the plain one.
bool holdsPlainRecords(const std::string& now, const std::string& plain) {
  for (std::size_t at = 0; at + 512 <= plain.size() && at + 512 <= now.size(); at += 512) {
    if (now.compare(at, 512, plain, at, 512) == 0) return true;
  }
  return false;
}

class FaultInPlaceSignal : public ::testing::TestWithParam<int> {};

// An ending signal raised while a file is rewritten in place (Ctrl-C, or
// any other that ends a program: a user's signal, a timer, a processor-time
// limit, a power failure) waits until every record is written and synced,
// then ends the program with its status: the file is enciphered whole and
// deciphers back. The signal is raised as soon as the file changes (its
// size secured, or its first records written).
TEST_P(FaultInPlaceSignal, TakesEffectAfterTheRewrite) {
  const int signo = GetParam();
  const std::string plain = randomBytes(4193792);
  bool landed = false;
  for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
    Folder folder;
    folder.write("data.bin", plain);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (folder / "data.bin").c_str(), IN_MODIFY), 0);
    Start start = folder.start("KVELTAR1");
    start.environment["QZSUITE_THREADS"] = "1";
    Session session(start);
    for (const auto& reply : binaryStart("C") + std::vector<std::string>{"data.bin", "data.bin"})
      session.reply(reply);
    ASSERT_TRUE(session.waitFor("Encode or Decode (E or D) ? ")) << tail(session.screen());
    session.reply("e");
    char event[4096];
    ASSERT_GT(::read(watch, event, sizeof event), 0);
    session.signal(signo);
    // Read after the signal was sent: plain records left show that it came
    // while the rewrite was under way.
    landed = holdsPlainRecords(folder.read("data.bin"), plain);
    ::close(watch);
    EXPECT_EQ(session.finish(), killedBy(signo)) << tail(session.screen());
    EXPECT_FALSE(session.coreDumped());
    EXPECT_TRUE(endsInDefaultColours(session.screen()));
    if (landed) {
      // Held until the rewrite was over, then at once: no question after it.
      EXPECT_EQ(session.screen().find("Wish to Save"), std::string::npos) << tail(session.screen());
    }
    const Outcome back = folder.run(
        "KVELTAR1", binaryStart("C") + std::vector<std::string>{"dec.bin", "data.bin", "d", "n", "n"});
    EXPECT_EQ(back.status, 0) << tail(back.screen);
    EXPECT_TRUE(sameBytes(folder.read("dec.bin"), plain));
  }
  if (!landed) GTEST_SKIP() << "the signal never came before the rewrite was over";
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultInPlaceSignal, ::testing::ValuesIn(endingSignals()), kSignalName);

// The file at a path below a folder, which may be longer than the system
// takes from the root: written and read from the folder.
void writeBelow(const Folder& folder, const std::string& path, const std::string& bytes) {
  const int dir = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = ::openat(dir, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ::close(dir);
  ASSERT_GE(fd, 0) << path.size();
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string readBelow(const Folder& folder, const std::string& path) {
  const int dir = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC);
  ::close(dir);
  std::string bytes;
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) ::close(fd);
  return bytes;
}

// An output, key file or log at a path of 4,085 characters, which the
// system takes (and so a shell's redirection), is written there: the new
// file beside it is made and renamed within its folder, however long the
// path to that folder.
TEST(FaultReplacement, APathAsLongAsTheSystemTakesIsTaken) {
  struct Case {
    std::string label;
    std::string program;
    std::function<std::vector<std::string>(const std::string& path)> replies;
    std::string starts;  // what the file then holds
  };
  for (const Case& c : {
           Case{"TextOutput", "KVELTAR2", [](const std::string& p) { return text(p, "plain.txt"); },
                "V1.53 KVELTAR2 ENCODED "},
           Case{"BinaryOutput", "KVELTAR1", [](const std::string& p) { return binary(p, "plain.bin"); }, ""},
           Case{"KeyFile", "KVELTAR2", [](const std::string& p) { return textSave(p); }, "* HDR KVELTAR2 "},
           Case{"Log", "KVELTAR1", [](const std::string& p) { return binaryLog(p); }, " \r\n <<<<< "},
       }) {
    Folder folder;
    folder.write("plain.txt", "a line\r\n");
    folder.write("plain.bin", std::string(700, 'b'));
    folder.write("out.txt", kOldOutput);
    // Folders of 255 characters, one shorter, and a name of 100: the new
    // file's name beside it is longer.
    std::string path;
    for (char letter = 'a'; 4085 - path.size() > 101; ++letter) {
      path += std::string(std::min<std::size_t>(255, 4085 - path.size() - 101), letter) + "/";
      fs::create_directory(folder / path);
    }
    path += std::string(4085 - path.size(), 'n');
    ASSERT_EQ(path.size(), 4085u);
    writeBelow(folder, path, "old");
    const Outcome run = folder.run(c.program, c.replies(path));
    EXPECT_EQ(run.status, 0) << c.label << tail(run.screen);
    const std::string now = readBelow(folder, path);
    EXPECT_NE(now, "old") << c.label;
    EXPECT_TRUE(now.starts_with(c.starts)) << c.label;
  }
}

// An output gets what a new file gets, or keeps the bits of the file it
// replaces; a log is private when new (it tells how often each character
// occurred), and keeps the bits of a log it replaces.
TEST(FaultReplacementModes, OutputsAndLogs) {
  struct Case {
    std::string label;
    std::string program;
    std::vector<std::string> replies;
    std::string file;
    std::optional<mode_t> existing;
    mode_t expected;
  };
  const mode_t usual = 0644 & ~creationMask();
  for (const Case& c : {
           Case{"NewTextOutput", "KVELTAR2", text("new.txt", "plain.txt"), "new.txt", {}, usual},
           Case{"TextOutput", "KVELTAR2", text("out.txt", "plain.txt"), "out.txt", 0640, 0640},
           Case{"NewBinaryOutput", "KVELTAR1", binary("new.bin", "plain.bin"), "new.bin", {}, usual},
           Case{"BinaryOutput", "KVELTAR1", binary("out.bin", "plain.bin"), "out.bin", 0604, 0604},
           Case{"InPlace", "KVELTAR1", binary("plain.bin", "plain.bin"), "plain.bin", 0640, 0640},
           Case{"NewTextLog", "KVELTAR2", textLog("my.log"), "my.log", {}, 0600},
           Case{"TextLog", "KVELTAR2", textLog("my.log"), "my.log", 0644, 0644},
           Case{"NewBinaryLog", "KVELTAR1", binaryLog("my.log"), "my.log", {}, 0600},
           Case{"BinaryLog", "KVELTAR1", binaryLog("my.log"), "my.log", 0640, 0640},
       }) {
    Folder folder;
    folder.write("plain.txt", "a line\r\n");
    folder.write("plain.bin", std::string(700, 'b'));
    if (c.existing) {
      if (!folder.has(c.file)) folder.write(c.file, "old\r\n");
      ASSERT_EQ(::chmod((folder / c.file).c_str(), *c.existing), 0);
    }
    const Outcome run = folder.run(c.program, c.replies);
    EXPECT_EQ(run.status, 0) << c.label << tail(run.screen);
    EXPECT_EQ(modeOf(folder / c.file), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace qz::faults
