// The disk behind the programs: files replaced whole, devices written as they
// are, what may be read as a text file, the printer file, and the identity
// of the file a name leads to.

#include "posix/disk_files.h"

#include <fcntl.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "posix/signals.h"
#include "run/error_stop.h"
#include "support/failing_sync.h"
#include "support/run_program.h"
#include "support/signal_table.h"
#include "support/test_env.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScopedDirectory;
using testing::TempDir;
using testing::writeFile;

// A folder of the test's own as the current directory.
struct Folder {
  TempDir dir;
  ScopedDirectory in{dir.path()};
  DiskFileSystem disk{(dir / "printer.out").string()};
  FileSystem& files = disk;

  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(dir.path())) all.insert(e.path().filename());
    return all;
  }
  // Hidden entries anywhere below: a temporary file left behind.
  std::set<std::string> strays() const {
    std::set<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with(".")) all.insert(e.path());
    }
    return all;
  }
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

mode_t creationMask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErrorStop& stop) {
    return stop.what();
  }
  return "no error stop";
}

void save(FileSystem& files, const std::string& name, const std::vector<std::string>& lines,
          Permissions permissions = Permissions::OwnerOnly) {
  auto out = files.openTextOutput(name, permissions, OutputMode::ReplaceWhole);
  for (const auto& line : lines) out->writeLine(line);
  out->close();
}

// What the folder held at the moment an interrupt was delivered.
struct AtInterrupt {
  bool delivered = false;
  std::set<std::string> names;
  std::string contents;
};
AtInterrupt* gAtInterrupt = nullptr;
const Folder* gFolder = nullptr;

// Delivered synchronously, from the test's own call that lets it in.
void recordFolder(int) {
  gAtInterrupt->delivered = true;
  gAtInterrupt->names = gFolder->names();
  gAtInterrupt->contents = readFile(gFolder->dir / "k.key");
}

// An interrupt during a replacement waits until the new file is complete and
// in place, or gone: whenever it ends the program, the name holds one whole
// file, and nothing else is left in the folder.
TEST(ReplaceWhole, AnInterruptArrivesOnlyOnceTheFileIsWholeOrGone) {
  for (const bool closed : {true, false}) {
    Folder f;
    writeFile(f.dir / "k.key", "old keys\r\n");
    AtInterrupt seen;
    gAtInterrupt = &seen;
    gFolder = &f;
    struct sigaction record {}, before {};
    record.sa_handler = recordFolder;
    ASSERT_EQ(::sigaction(SIGINT, &record, &before), 0);
    {
      auto out = f.files.openTextOutput("k.key", Permissions::OwnerOnly, OutputMode::ReplaceWhole);
      out->writeLine("new keys");
      ::raise(SIGINT);
      EXPECT_FALSE(seen.delivered) << closed;
      EXPECT_EQ(readFile(f.dir / "k.key"), "old keys\r\n");
      out->writeLine("more keys");
      if (closed) out->close();
    }
    ::sigaction(SIGINT, &before, nullptr);
    EXPECT_TRUE(seen.delivered) << closed;
    EXPECT_EQ(seen.names, (std::set<std::string>{"k.key"})) << closed;
    EXPECT_EQ(seen.contents, closed ? "new keys\r\nmore keys\r\n" : "old keys\r\n") << closed;
  }
}

// Runs body in a child process that handles the ending signals as the
// programs do (and leaves no core dump). Returns the signal that ended the
// child, or minus its exit status. The fault signals are at their
// defaults first, as in a program just started: in a sanitizer's build the
// test has the sanitizer's report there, which a fault would end with.
int endOfChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    for (const int signo : testing::faultSignalTable()) ::signal(signo, SIG_DFL);
    installInterruptHandlers();
    try {
      body();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

// An output is written for as long as a run lasts, so an ending signal is
// not held back meanwhile: it ends the program at once, and the new file is
// gone with it. The name keeps the old file. Every signal that ends a
// program does so, and so does one of a program fault, which ends it as it
// would have.
TEST(ReplaceWhole, AnEndingSignalRemovesAStreamedNewFile) {
  std::vector<int> signals = testing::endingSignalTable();
  for (const int signo : testing::faultSignalTable()) signals.push_back(signo);
  for (const bool records : {false, true}) {
    for (const int signo : signals) {
      Folder f;
      writeFile(f.dir / "out", "old");
      const int end = endOfChild([&] {
        std::unique_ptr<TextOutput> text;
        std::unique_ptr<RecordFile> record;
        if (records) {
          record = f.files.openRecordFile("out", 512, RecordAccess::ReplaceWhole);
          record->write(0, std::vector<std::uint8_t>(4096, 'n'));
        } else {
          text = f.files.openTextOutput("out", Permissions::Normal, OutputMode::ReplaceStreamed);
          for (int i = 0; i < 20000; ++i) text->writeLine("a line of the new file");
        }
        ::raise(signo);
        writeFile(f.dir / "after", "the signal was held back");
      });
      const std::string label = testing::signalName(signo) + (records ? ", records" : ", text");
      EXPECT_EQ(end, signo) << label;
      EXPECT_EQ(f.names(), std::set<std::string>{"out"}) << label;
      EXPECT_EQ(readFile(f.dir / "out"), "old") << label;
    }
  }
}

// A key file or log holds the ending signals back while it is written, but
// a program fault cannot wait: it ends the program as it would have, and
// the new file is gone all the same.
TEST(ReplaceWhole, AFaultRemovesANewFileWrittenAtOnce) {
  for (const int signo : testing::faultSignalTable()) {
    Folder f;
    writeFile(f.dir / "k.key", "old keys");
    const int end = endOfChild([&] {
      auto out = f.files.openTextOutput("k.key", Permissions::OwnerOnly, OutputMode::ReplaceWhole);
      out->writeLine("new keys");
      ::raise(signo);
    });
    EXPECT_EQ(end, signo) << testing::signalName(signo);
    EXPECT_EQ(f.names(), std::set<std::string>{"k.key"}) << testing::signalName(signo);
    EXPECT_EQ(readFile(f.dir / "k.key"), "old keys") << testing::signalName(signo);
  }
}

// The handler's table holds a few new files; one more is covered by holding
// the signals back while it is written instead.
TEST(ReplaceWhole, ANewFileBeyondTheSignalsTableHoldsThemBack) {
  Folder f;
  for (int i = 0; i < 5; ++i) writeFile(f.dir / ("out" + std::to_string(i)), "old");
  const int end = endOfChild([&] {
    std::vector<std::unique_ptr<TextOutput>> outputs;
    for (int i = 0; i < 5; ++i) {
      outputs.push_back(f.files.openTextOutput("out" + std::to_string(i), Permissions::Normal,
                                               OutputMode::ReplaceStreamed));
      outputs.back()->writeLine("new");
    }
    ::raise(SIGTERM);
    writeFile(f.dir / "held", "");
    outputs.pop_back();  // its new file is removed; the signal arrives
    writeFile(f.dir / "after", "");
  });
  EXPECT_EQ(end, SIGTERM);
  EXPECT_EQ(f.names(), (std::set<std::string>{"out0", "out1", "out2", "out3", "out4", "held"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readFile(f.dir / ("out" + std::to_string(i))), "old");
}

TEST(ReplaceWhole, TheOldFileStaysUntilTheNewOneIsClosed) {
  Folder f;
  writeFile(f.dir / "k.key", std::string(5000, 'x'));
  auto out = f.files.openTextOutput("k.key", Permissions::OwnerOnly, OutputMode::ReplaceWhole);
  for (int i = 0; i < 20000; ++i) out->writeLine("a line of the new file");  // past any buffer
  EXPECT_EQ(readFile(f.dir / "k.key"), std::string(5000, 'x'));
  out->close();
  EXPECT_EQ(fs::file_size(f.dir / "k.key"), 20000u * 24u);
  EXPECT_EQ(f.names(), (std::set<std::string>{"k.key"}));
}

// Lines written many at a time, laid out, between single lines: small
// batches go through the buffer, large ones straight to the file, all in
// order, the same bytes as one line after another; and only once closed.
TEST(ReplaceWhole, LinesWrittenManyAtATimeKeepTheirOrder) {
  Folder f;
  std::string want;
  auto laidOut = [](int lines, char c) {
    std::pair<std::string, std::vector<std::uint32_t>> laid{"", {0}};
    for (int i = 0; i < lines; ++i) {
      laid.first += std::string(static_cast<std::size_t>(i % 70), c) + "\r\n";
      laid.second.push_back(static_cast<std::uint32_t>(laid.first.size()));
    }
    return laid;
  };
  auto out = f.files.openTextOutput("lines.txt", Permissions::Normal, OutputMode::ReplaceStreamed);
  for (const int lines : {3, 0, 5000, 1, 40000, 2}) {
    out->writeLine("single");
    want += "single\r\n";
    const auto [text, start] = laidOut(lines, static_cast<char>('a' + lines % 26));
    out->writeLines(text, start);
    want += text;
  }
  EXPECT_FALSE(fs::exists(f.dir / "lines.txt"));
  out->close();
  EXPECT_EQ(readFile(f.dir / "lines.txt"), want);
}

// The new file beside the name, while it is written: hidden, named after
// the file it replaces, owner-only.
std::string newFileIn(const Folder& f, const std::string& name) {
  std::string found;
  for (const auto& e : fs::directory_iterator(f.dir.path())) {
    const std::string entry = e.path().filename();
    if (entry.starts_with("." + name + ".unfinished-")) found = entry;
  }
  return found;
}

// A key file is owner-only; a log is owner-only when new and keeps the bits
// of a file it replaces; an output gets the usual bits when new and keeps
// those of a file it replaces. While written, each is owner-only.
TEST(ReplaceWhole, Modes) {
  struct Case {
    Permissions permissions;
    std::optional<mode_t> existing;
    mode_t expected;
  };
  for (const Case& c : {Case{Permissions::OwnerOnly, std::nullopt, 0600},
                        Case{Permissions::OwnerOnly, 0644, 0600},
                        Case{Permissions::OwnerOnly, 0666, 0600},
                        Case{Permissions::OwnerOnlyWhenNew, std::nullopt, 0600},
                        Case{Permissions::OwnerOnlyWhenNew, 0644, 0644},
                        Case{Permissions::OwnerOnlyWhenNew, 0640, 0640},
                        Case{Permissions::Normal, 0640, 0640},
                        Case{Permissions::Normal, 0604, 0604},
                        Case{Permissions::Normal, std::nullopt,
                             static_cast<mode_t>(0644 & ~creationMask())}}) {
    for (const OutputMode mode : {OutputMode::ReplaceWhole, OutputMode::ReplaceStreamed}) {
      Folder f;
      if (c.existing) {
        writeFile(f.dir / "file", "old");
        ASSERT_EQ(::chmod("file", *c.existing), 0);
      }
      auto out = f.files.openTextOutput("file", c.permissions, mode);
      out->writeLine("new");
      const std::string written = newFileIn(f, "file");
      ASSERT_NE(written, "");
      EXPECT_EQ(modeOf(written), 0600u);
      out->close();
      EXPECT_EQ(modeOf("file"), c.expected) << (c.existing ? *c.existing : 0);
      EXPECT_EQ(readFile(f.dir / "file"), "new\r\n");
      EXPECT_EQ(f.strays(), std::set<std::string>{});
    }
  }
}

// A name that is a symbolic link replaces the file the link leads to, in
// that file's folder; the link stays as it was.
TEST(ReplaceWhole, SymbolicLinksLeadToTheFileReplaced) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string replaced;                                    // the file that gets the lines
  };
  for (const Case& c : {
           Case{"ToAFile", {{"link", "target.key"}}, "target.key"},
           Case{"ThroughTwoLinks", {{"link", "middle"}, {"middle", "target.key"}}, "target.key"},
           Case{"IntoAFolder", {{"link", "sub/inner.key"}}, "sub/inner.key"},
           Case{"RelativeToItsFolder", {{"link", "sub/rel"}, {"sub/rel", "inner.key"}},
                "sub/inner.key"},
           Case{"Dangling", {{"link", "sub/new.key"}}, "sub/new.key"},
       }) {
    Folder f;
    fs::create_directory(f.dir / "sub");
    writeFile(f.dir / "target.key", "old");
    writeFile(f.dir / "sub/inner.key", "old");
    for (const auto& [name, target] : c.links) fs::create_symlink(target, f.dir / name);
    save(f.files, "link", {"new"});
    EXPECT_TRUE(fs::is_symlink(f.dir / "link")) << c.label;
    EXPECT_EQ(readFile(f.dir / c.replaced), "new\r\n") << c.label;
    EXPECT_EQ(modeOf(c.replaced), 0600u) << c.label;
    for (const std::string other : {"target.key", "sub/inner.key"}) {
      if (other != c.replaced) {
        EXPECT_EQ(readFile(f.dir / other), "old") << c.label;
      }
    }
    EXPECT_EQ(f.strays(), std::set<std::string>{}) << c.label;
  }
  Folder f;
  fs::create_symlink("loop", f.dir / "loop");
  EXPECT_EQ(errorOf([&] { save(f.files, "loop", {"new"}); }), "Bad file name");
  EXPECT_EQ(f.names(), (std::set<std::string>{"loop"}));
}

// A name of a file with two names gets a file of its own: the other name
// keeps what it held.
TEST(ReplaceWhole, AHardLinkKeepsTheOldContents) {
  Folder f;
  writeFile(f.dir / "k.key", "old");
  fs::create_hard_link(f.dir / "k.key", f.dir / "other.key");
  save(f.files, "k.key", {"new"});
  EXPECT_EQ(readFile(f.dir / "k.key"), "new\r\n");
  EXPECT_EQ(readFile(f.dir / "other.key"), "old");
}

TEST(ReplaceWhole, RefusedNamesLeaveNothingBehind) {
  struct Case {
    std::string name;
    std::string message;
  };
  for (const Case& c : {Case{"", "Bad file name"}, Case{"sub", "Bad file name"},
                        Case{"sub/", "Bad file name"}, Case{"nowhere/k.key", "Path not found"},
                        Case{"plain.txt/k.key", "Path not found"},
                        Case{"CAS1:", "Device unavailable"}}) {
    Folder f;
    fs::create_directory(f.dir / "sub");
    writeFile(f.dir / "plain.txt", "plain");
    EXPECT_EQ(errorOf([&] { save(f.files, c.name, {"new"}); }), c.message) << c.name;
    EXPECT_EQ(f.names(), (std::set<std::string>{"plain.txt", "sub"})) << c.name;
    EXPECT_TRUE(fs::is_empty(f.dir / "sub")) << c.name;
  }
}

// An open that waits for the other end of a pipe would wait for ever: the
// alarm ends the test instead.
struct Watchdog {
  Watchdog() { ::alarm(30); }
  ~Watchdog() { ::alarm(0); }
};

// Both ends of a named pipe, held by the test, so that opening either end
// would not wait.
struct HeldPipe {
  explicit HeldPipe(const fs::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~HeldPipe() { ::close(fd); }
  bool received() const {
    char byte;
    return ::read(fd, &byte, 1) > 0;
  }
  int fd;
};

// A device is written as it is; a pipe, with or without a reader, is
// refused at once, replaced or opened in place.
TEST(TextOutputs, DevicesAreWrittenPipesRefused) {
  const Watchdog watchdog;
  for (const OutputMode mode : {OutputMode::ReplaceWhole, OutputMode::ReplaceStreamed}) {
    Folder f;
    auto out = f.files.openTextOutput("/dev/null", Permissions::OwnerOnly, mode);
    out->writeLine("gone");
    out->close();
    EXPECT_EQ(modeOf("/dev/null") & 0777, 0666u);

    ASSERT_EQ(::mkfifo("lonely", 0644), 0);
    EXPECT_EQ(errorOf([&] { f.files.openTextOutput("lonely", Permissions::Normal, mode); }),
              "Bad file name");
    const HeldPipe pipe(f.dir / "held");
    EXPECT_EQ(errorOf([&] { f.files.openTextOutput("held", Permissions::Normal, mode); }),
              "Bad file name");
    EXPECT_FALSE(pipe.received());
    EXPECT_EQ(f.names(), (std::set<std::string>{"lonely", "held"}));
  }
}

// Text inputs are regular files: a device, a pipe or a folder could be read
// for ever or not at all.
TEST(TextInputs, OnlyRegularFiles) {
  const Watchdog watchdog;
  Folder f;
  writeFile(f.dir / "plain.txt", "line\r\n");
  fs::create_directory(f.dir / "sub");
  ASSERT_EQ(::mkfifo("lonely", 0644), 0);
  const HeldPipe pipe(f.dir / "held");
  fs::create_symlink("/dev/zero", f.dir / "zero-link");
  for (const std::string name : {"/dev/zero", "/dev/null", "lonely", "held", "sub", "zero-link"}) {
    EXPECT_EQ(errorOf([&] { f.files.openTextInput(name); }), "Bad file name") << name;
  }
  fs::create_symlink("plain.txt", f.dir / "plain-link");
  EXPECT_EQ(f.files.openTextInput("plain-link")->readLine(), "line");
}

// A printer file the setting names is created owner-only: printed key files
// must not be readable by others. One that exists keeps its mode.
TEST(PrinterFile, CreatedOwnerOnly) {
  Folder f;
  save(f.files, "LPT1:", {"printed"}, Permissions::Normal);
  EXPECT_EQ(modeOf("printer.out"), 0600u);
  ASSERT_EQ(::chmod("printer.out", 0640), 0);
  save(f.files, "LPT1:", {"again"}, Permissions::Normal);
  EXPECT_EQ(modeOf("printer.out"), 0640u);
  EXPECT_EQ(readFile(f.dir / "printer.out"), "printed\r\nagain\r\n");
}

// The printer command's failure is said once: batches of lines meet a
// printer that took nothing, and the write that fails names lp once.
TEST(Printer, AFailedWriteNamesLpOnce) {
  Folder f;
  fs::create_directory(f.dir / "bin");
  writeFile(f.dir / "bin/lp", "#!/bin/sh\nexit 0\n");
  fs::permissions(f.dir / "bin/lp", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (f.dir / "bin").c_str(), 1);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  DiskFileSystem printing{std::nullopt};
  auto printer = printing.openTextOutput("LPT1:", Permissions::Normal, OutputMode::ReplaceStreamed);
  ::setenv("PATH", oldPath.c_str(), 1);
  const std::string line(98, 'x');
  std::string text;
  std::vector<std::uint32_t> start{0};
  for (int i = 0; i < 100; ++i) {  // 10,000 bytes a batch
    text += line + "\r\n";
    start.push_back(static_cast<std::uint32_t>(text.size()));
  }
  std::string reason;
  try {
    for (int batch = 0; batch < 1000; ++batch) printer->writeLines(text, start);
    printer->close();
  } catch (const ErrorStop& stop) {
    reason = stop.reason();
  }
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(reason, "lp: Broken pipe");
}

// A read-only record file must exist; a writable or replacing one is
// created, but only in a folder that exists. None opens anything but a
// regular file.
TEST(RecordFiles, OpeningStopsWithTheConditionsMessage) {
  Folder f;
  writeFile(f.dir / "plain.txt", "x");
  fs::create_directory(f.dir / "sub");
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  struct Case {
    std::string name;
    RecordAccess access;
    std::string message;
  };
  const RecordAccess kAll[] = {RecordAccess::ReadOnly, RecordAccess::ReadWrite,
                               RecordAccess::ReplaceWhole};
  std::vector<Case> cases = {
      {"missing", RecordAccess::ReadOnly, "File not found"},
      {"nowhere/x", RecordAccess::ReadOnly, "File not found"},
      {"plain.txt/x", RecordAccess::ReadOnly, "File not found"},
  };
  for (const RecordAccess access : {RecordAccess::ReadWrite, RecordAccess::ReplaceWhole}) {
    cases.push_back({"nowhere/x", access, "Path not found"});
    cases.push_back({"plain.txt/x", access, "Path not found"});
    cases.push_back({"/dev/null", access, "Bad file name"});
    cases.push_back({"sub/", access, "Bad file name"});
  }
  for (const RecordAccess access : kAll) {
    for (const std::string name : {"", "sub", "pipe", "CON:", "LPT1:", "CAS1:"}) {
      cases.push_back({name, access, "Bad file name"});
    }
  }
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { f.files.openRecordFile(c.name, 128, c.access); }), c.message)
        << c.name << " " << static_cast<int>(c.access);
  }
  EXPECT_EQ(f.names(), (std::set<std::string>{"plain.txt", "sub", "pipe"}));
  EXPECT_EQ(f.strays(), std::set<std::string>{});

  auto created = f.files.openRecordFile("new.bin", 128, RecordAccess::ReadWrite);
  EXPECT_EQ(created->length(), 0u);
  created->close();
  EXPECT_TRUE(fs::is_regular_file(f.dir / "new.bin"));
}

// A replacing record file is written from empty beside the name; the name
// holds the old file, whatever its length, until the close puts the new one
// in its place with the old one's bits (or the usual ones when new).
TEST(RecordFiles, AReplacementTakesTheNameWhenClosed) {
  for (const bool existing : {true, false}) {
    Folder f;
    if (existing) {
      writeFile(f.dir / "out.bin", std::string(5000, 'o'));
      ASSERT_EQ(::chmod("out.bin", 0640), 0);
    }
    auto out = f.files.openRecordFile("out.bin", 512, RecordAccess::ReplaceWhole);
    EXPECT_EQ(out->length(), 0u);
    const std::vector<std::uint8_t> records(1024, 'n');
    out->write(0, records);
    std::vector<std::uint8_t> back(1536, 'x');
    out->read(0, back);
    EXPECT_EQ(back, [&] {
      auto expected = records;
      expected.resize(1536, 0);
      return expected;
    }());
    EXPECT_EQ(modeOf(newFileIn(f, "out.bin")), 0600u);
    EXPECT_EQ(existing ? readFile(f.dir / "out.bin") : "", existing ? std::string(5000, 'o') : "");
    EXPECT_EQ(fs::exists(f.dir / "out.bin"), existing);
    out->close();
    EXPECT_EQ(readFile(f.dir / "out.bin"), std::string(1024, 'n'));
    EXPECT_EQ(modeOf("out.bin"), existing ? 0640u : static_cast<mode_t>(0644 & ~creationMask()));
    EXPECT_EQ(f.strays(), std::set<std::string>{});
  }
  // One that is not closed leaves the name as it was.
  Folder f;
  writeFile(f.dir / "out.bin", "old");
  f.files.openRecordFile("out.bin", 512, RecordAccess::ReplaceWhole)
      ->write(0, std::vector<std::uint8_t>(512, 'n'));
  EXPECT_EQ(readFile(f.dir / "out.bin"), "old");
  EXPECT_EQ(f.strays(), std::set<std::string>{});
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A replacement that may free the file it replaces on a thread: the name
// holds the new file at once, another name of the old file keeps its
// contents, and the old file is let go of soon after, whatever its size.
TEST(RecordFiles, AReplacedFileFreedOnAThreadIsLetGo) {
  const std::string large(3 << 20, 'o');
  for (const bool linked : {false, true}) {
    for (const std::string& old : {large, std::string("small")}) {
      SCOPED_TRACE(std::to_string(old.size()) + " bytes" + (linked ? ", two names" : ""));
      Folder f;
      writeFile(f.dir / "out.bin", old);
      if (linked) fs::create_hard_link(f.dir / "out.bin", f.dir / "other.bin");
      const int before = openDescriptors();
      auto out = f.files.openRecordFile("out.bin", 512, RecordAccess::ReplaceWhole);
      out->freeReplacedOnAThread();
      out->write(0, std::vector<std::uint8_t>(512, 'n'));
      out->close();
      out.reset();
      EXPECT_EQ(readFile(f.dir / "out.bin"), std::string(512, 'n'));
      if (linked) {
        EXPECT_TRUE(readFile(f.dir / "other.bin") == old);
      }
      EXPECT_EQ(f.strays(), std::set<std::string>{});
      for (int i = 0; i < 2000 && openDescriptors() != before; ++i) ::usleep(1000);
      EXPECT_EQ(openDescriptors(), before);
    }
  }
}

// Every kind of replacement, each writing a new file over `name`: a key
// file or log (written at once), a text output and a record output
// (written through a run).
struct Replacement {
  std::string label;
  std::function<void(FileSystem&, const std::string& name)> replace;
  std::string written;  // what the name then holds
};

std::vector<Replacement> replacements() {
  const auto text = [](OutputMode mode) {
    return [mode](FileSystem& files, const std::string& name) {
      auto out = files.openTextOutput(name, Permissions::Normal, mode);
      out->writeLine("new");
      out->close();
    };
  };
  return {{"key file or log", text(OutputMode::ReplaceWhole), "new\r\n"},
          {"text output", text(OutputMode::ReplaceStreamed), "new\r\n"},
          {"record output",
           [](FileSystem& files, const std::string& name) {
             auto out = files.openRecordFile(name, 512, RecordAccess::ReplaceWhole);
             out->write(0, std::vector<std::uint8_t>(512, 'n'));
             out->close();
           },
           std::string(512, 'n')}};
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// The error stop that an action ends with.
std::optional<ErrorStop> stopOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErrorStop& stop) {
    return stop;
  }
  return std::nullopt;
}

// A sync that fails is a failed write, for every kind of replacement: the
// old file stays byte for byte, no new file is left, the error's message.
TEST(ReplaceWhole, AFailedSyncLeavesTheOldFile) {
  for (const Replacement& kind : replacements()) {
    for (const auto& [error, message] :
         {std::pair{EIO, "Device I/O error"}, std::pair{ENOSPC, "Disk full"}}) {
      TempDir dir;
      const ScopedDirectory in(dir.path());
      DiskFileSystem failing(std::nullopt, testing::failingSyncOf(testing::newFileOf("file"), error));
      writeFile(dir / "file", "old");
      EXPECT_EQ(errorOf([&] { kind.replace(failing, "file"); }), message) << kind.label;
      EXPECT_EQ(readFile(dir / "file"), "old") << kind.label;
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"file"}) << kind.label;
    }
  }
}

// What the disk is asked to make durable, in order: the new file, while it
// is still the user's alone whatever bits it will have (a run killed
// meanwhile leaves no file that others may read), then its folder, once
// the name is the new file's.
TEST(ReplaceWhole, TheNewFileIsSyncedPrivateThenItsFolderOnceRenamed) {
  const mode_t mask = ::umask(022);
  for (const Replacement& kind : replacements()) {
    for (const std::optional<mode_t> existing : {std::optional<mode_t>{}, std::optional<mode_t>{0644}}) {
      const std::string label = kind.label + (existing ? ", replacing a file of mode 0644" : ", new");
      TempDir dir;
      const ScopedDirectory in(dir.path());
      if (existing) {
        writeFile(dir / "file", "old");
        ASSERT_EQ(::chmod("file", *existing), 0);
      }
      std::vector<testing::Synced> synced;
      DiskFileSystem recorded(std::nullopt, testing::recordingSync(synced));
      kind.replace(recorded, "file");
      EXPECT_EQ(readFile(dir / "file"), kind.written) << label;
      EXPECT_EQ(modeOf("file"), 0644u) << label;
      ASSERT_EQ(synced.size(), 2u) << label;
      const std::string folder = fs::canonical(dir.path());
      EXPECT_TRUE(synced[0].path.starts_with(folder + "/.file.unfinished-")) << label << ": " << synced[0].path;
      EXPECT_FALSE(synced[0].folder) << label;
      EXPECT_EQ(synced[0].mode, 0600u) << label;
      EXPECT_EQ(synced[1].path, folder) << label;
      EXPECT_TRUE(synced[1].folder) << label;
      EXPECT_EQ(synced[1].names, std::set<std::string>{"file"}) << label;
    }
  }
  ::umask(mask);
}

// After the rename the folder is synced, so that the new name survives a
// power cut. A file system that cannot sync a folder says so (EINVAL,
// ENOTSUP), and the replacement is whole all the same; any other failure
// is a failed write of the file, which by then has the name: the reason
// says so.
TEST(ReplaceWhole, AFailedSyncOfTheFolderIsReported) {
  struct Case {
    int error;
    std::optional<std::string> message;
  };
  for (const Replacement& kind : replacements()) {
    for (const Case& c : {Case{EIO, "Device I/O error"}, Case{ENOSPC, "Disk full"}, Case{EINVAL, std::nullopt},
                          Case{ENOTSUP, std::nullopt}}) {
      const std::string label = kind.label + ", " + systemReason(c.error);
      TempDir dir;
      const ScopedDirectory in(dir.path());
      fs::create_directory(dir / "sub");
      writeFile(dir / "sub/file", "old");
      DiskFileSystem failing(std::nullopt, testing::failingFolderSyncOf("/sub", c.error));
      const auto stop = stopOf([&] { kind.replace(failing, "sub/file"); });
      ASSERT_EQ(stop.has_value(), c.message.has_value()) << label;
      if (stop) {
        EXPECT_EQ(stop->what(), *c.message) << label;
        EXPECT_EQ(stop->reason(), systemReason(c.error) +
                                      " in the sync of its folder: the name holds the new file, which a power "
                                      "cut may yet undo")
            << label;
      }
      EXPECT_EQ(readFile(dir / "sub/file"), kind.written) << label;
      EXPECT_EQ(namesIn(dir / "sub"), std::set<std::string>{"file"}) << label;
    }
  }
}

// A path as long as the system takes (4,095 characters and its end) is
// taken, however little room it leaves for the new file's name beside it:
// the new file is made and renamed within its folder.
TEST(ReplaceWhole, APathAsLongAsTheSystemTakes) {
  for (const Replacement& kind : replacements()) {
    for (const std::size_t length : {std::size_t{4085}, std::size_t{PATH_MAX - 1}}) {
      const std::string label = kind.label + ", " + std::to_string(length) + " characters";
      TempDir dir;
      const ScopedDirectory in(dir.path());
      // Folders of 255 characters, one shorter, then a name of 100.
      std::string path;
      const auto folder = [&](std::size_t characters) {
        path += std::string(characters, 'd') + "/";
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path.size();
      };
      while (length - path.size() > 100 + 256) folder(255);
      if (length - path.size() > 101) folder(length - path.size() - 101);
      const std::string folderPath = path;
      path += std::string(length - path.size(), 'f');
      ASSERT_EQ(path.size(), length);
      writeFile(path, "old");
      DiskFileSystem disk(std::nullopt);
      kind.replace(disk, path);
      EXPECT_EQ(readFile(path), kind.written) << label;
      EXPECT_EQ(namesIn(folderPath), std::set<std::string>{path.substr(folderPath.size())}) << label;
    }
  }
}

// Room secured for a rewrite in place: beyond a file size limit it fails
// with "Disk full" and leaves the file as it was; within it, the file has
// its final size.
TEST(RecordFiles, ReservingRoomForARewrite) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct Case {
    std::size_t size;
    std::uint64_t reserved;
    rlim_t limit;
    std::string message;
  };
  for (const Case& c : {Case{1500, 1536, 1500, "Disk full"}, Case{299800, 300032, 299800, "Disk full"},
                        Case{1500, 1536, 1536, "no error stop"}, Case{1536, 1536, 1536, "no error stop"},
                        Case{0, 0, 0, "no error stop"}}) {
    Folder f;
    const std::string old(c.size, 'p');
    writeFile(f.dir / "data.bin", old);
    auto file = f.files.openRecordFile("data.bin", 512, RecordAccess::ReadWrite);
    const rlimit lowered{c.limit, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const std::string error = errorOf([&] { file->reserve(c.reserved); });
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(error, c.message) << c.size << " " << c.limit;
    if (error == "no error stop") {
      EXPECT_EQ(fs::file_size(f.dir / "data.bin"), c.reserved) << c.size;
    } else {
      EXPECT_EQ(readFile(f.dir / "data.bin"), old) << c.size;
    }
  }
  ::sigaction(SIGXFSZ, &before, nullptr);
}

// Whether two names are one file: under any name of an existing regular
// file, or as one new name in one folder. Devices and missing folders are
// no file to be the same.
TEST(SameFile, TwoNamesOfOneFile) {
  Folder f;
  writeFile(f.dir / "a.txt", "a");
  writeFile(f.dir / "b.txt", "b");
  writeFile(f.dir / "printer.out", "");
  fs::create_directory(f.dir / "sub");
  fs::create_hard_link(f.dir / "a.txt", f.dir / "hard.txt");
  fs::create_symlink("a.txt", f.dir / "soft.txt");
  fs::create_symlink("sub/new.txt", f.dir / "dangling");
  struct Case {
    std::string a, b;
    bool same;
  };
  for (const Case& c : {Case{"a.txt", "a.txt", true}, Case{"a.txt", "./a.txt", true},
                        Case{"a.txt", "hard.txt", true}, Case{"soft.txt", "a.txt", true},
                        Case{"a.txt", "b.txt", false}, Case{"printer.out", "LPT1:", true},
                        Case{"new.txt", "new.txt", true}, Case{"new.txt", "./new.txt", true},
                        Case{"sub/new.txt", "sub/../sub/new.txt", true},
                        Case{"dangling", "sub/new.txt", true}, Case{"new.txt", "sub/new.txt", false},
                        Case{"new.txt", "other.txt", false}, Case{"new.txt", "a.txt", false},
                        Case{"nowhere/x", "nowhere/x", false}, Case{"sub", "sub", false},
                        Case{"/dev/null", "/dev/null", false}, Case{"CON:", "CON:", false},
                        Case{"", "", false}}) {
    EXPECT_EQ(f.files.sameFile(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(f.files.sameFile(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

FileId idOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

TEST(Identify, TheFileANameLeadsTo) {
  Folder f;
  writeFile(f.dir / "a.txt", "a");
  writeFile(f.dir / "printer.out", "");
  fs::create_symlink("a.txt", f.dir / "link");
  EXPECT_EQ(f.files.identify("a.txt"), idOf("a.txt"));
  EXPECT_EQ(f.files.identify("link"), idOf("a.txt"));
  EXPECT_EQ(f.files.identify("LPT1:"), idOf("printer.out"));
  for (const std::string none : {"missing", "", "CON:", "CAS1:"}) {
    EXPECT_EQ(f.files.identify(none), std::nullopt) << none;
  }
  DiskFileSystem lp{std::nullopt};
  EXPECT_EQ(lp.identify("LPT1:"), std::nullopt);
}

// What a key file or log at the end of a run may not write over.
TEST(RunFiles, RefusesTheRunsOwnFiles) {
  Folder f;
  for (const std::string name : {"in", "out", "loaded", "saved", "other", "printer.out"}) {
    writeFile(f.dir / name, name);
  }
  RunFiles run{idOf("in"), idOf("out"), idOf("loaded"), idOf("saved")};
  struct Case {
    std::string name;
    bool asKeyFile, asLog;
  };
  for (const Case& c : {Case{"in", true, true}, Case{"out", true, true},
                        Case{"loaded", false, true}, Case{"saved", false, true},
                        Case{"other", false, false}, Case{"new", false, false},
                        Case{"CON:", false, false}, Case{"LPT1:", false, false}}) {
    EXPECT_EQ(run.refuses(f.files, c.name, Guarded::DataFiles), c.asKeyFile) << c.name;
    EXPECT_EQ(run.refuses(f.files, c.name, Guarded::DataAndKeyFiles), c.asLog) << c.name;
  }
  // The printer is added to: it is refused when its file is the output under
  // the file's own name (the keys would follow the text in it), or the
  // input; printing beside a printed output is no loss.
  run.output = idOf("printer.out");
  EXPECT_TRUE(run.refuses(f.files, "LPT1:", Guarded::DataFiles));
  EXPECT_TRUE(run.refuses(f.files, "LPT1:", Guarded::DataAndKeyFiles));
  run.outputPrinted = true;
  EXPECT_FALSE(run.refuses(f.files, "LPT1:", Guarded::DataAndKeyFiles));
  EXPECT_TRUE(run.refuses(f.files, "printer.out", Guarded::DataAndKeyFiles));
  run.input = idOf("printer.out");
  EXPECT_TRUE(run.refuses(f.files, "LPT1:", Guarded::DataFiles));
}

// A device is written as it is and replaces nothing: /dev/null as the output
// and then as the key file and the log is no loss.
TEST(RunFiles, ADeviceIsNeverTheRunsOwnFile) {
  Folder f;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  const FileId null{st.st_dev, st.st_ino};
  const RunFiles run{null, null, null, null};
  EXPECT_FALSE(run.refuses(f.files, "/dev/null", Guarded::DataFiles));
  EXPECT_FALSE(run.refuses(f.files, "/dev/null", Guarded::DataAndKeyFiles));
}

}  // namespace
}  // namespace qz
