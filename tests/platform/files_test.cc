// The disk behind the programs: files replaced whole, devices written as they
// are, what may be read as a text file, the printer file, and the identity
// of the file a name leads to.

#include "platform/disk_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/error_stop.h"
#include "support/run_program.h"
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

// A replaced key file is owner-only; a replaced log keeps the mode of the
// file it replaces, a new one gets the usual mode.
TEST(ReplaceWhole, Modes) {
  struct Case {
    Permissions permissions;
    std::optional<mode_t> existing;
    mode_t expected;
  };
  for (const Case& c : {Case{Permissions::OwnerOnly, std::nullopt, 0600},
                        Case{Permissions::OwnerOnly, 0644, 0600},
                        Case{Permissions::OwnerOnly, 0666, 0600},
                        Case{Permissions::Normal, 0640, 0640},
                        Case{Permissions::Normal, 0604, 0604},
                        Case{Permissions::Normal, std::nullopt,
                             static_cast<mode_t>(0644 & ~creationMask())}}) {
    Folder f;
    if (c.existing) {
      writeFile(f.dir / "file", "old");
      ASSERT_EQ(::chmod("file", *c.existing), 0);
    }
    save(f.files, "file", {"new"}, c.permissions);
    EXPECT_EQ(modeOf("file"), c.expected) << (c.existing ? *c.existing : 0);
    EXPECT_EQ(readFile(f.dir / "file"), "new\r\n");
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

// A read-only record file must exist; a writable one is created, but only
// in a folder that exists. Neither opens anything but a regular file.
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
  const RecordAccess kBoth[] = {RecordAccess::ReadOnly, RecordAccess::ReadWrite};
  std::vector<Case> cases = {
      {"missing", RecordAccess::ReadOnly, "File not found"},
      {"nowhere/x", RecordAccess::ReadOnly, "File not found"},
      {"nowhere/x", RecordAccess::ReadWrite, "Path not found"},
      {"plain.txt/x", RecordAccess::ReadOnly, "File not found"},
      {"plain.txt/x", RecordAccess::ReadWrite, "Path not found"},
  };
  for (const RecordAccess access : kBoth) {
    for (const std::string name : {"", "sub", "pipe", "CON:", "LPT1:", "CAS1:"}) {
      cases.push_back({name, access, "Bad file name"});
    }
  }
  for (const Case& c : cases) {
    const bool readOnly = c.access == RecordAccess::ReadOnly;
    EXPECT_EQ(errorOf([&] { f.files.openRecordFile(c.name, 128, c.access); }), c.message)
        << c.name << (readOnly ? " read-only" : " writable");
  }
  EXPECT_EQ(f.names(), (std::set<std::string>{"plain.txt", "sub", "pipe"}));

  auto created = f.files.openRecordFile("new.bin", 128, RecordAccess::ReadWrite);
  EXPECT_EQ(created->length(), 0u);
  created->close();
  EXPECT_TRUE(fs::is_regular_file(f.dir / "new.bin"));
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
  // The printer is added to, never replaced: it is refused only as the input.
  run.output = idOf("printer.out");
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
