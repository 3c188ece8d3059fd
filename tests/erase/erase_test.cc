/*
 * Drives the erase with scripted replies and checks the screen, the names left in the folder and
 * the bytes left on the disk. runWith turns the exception that ends a run into an Outcome, which
 * the tests compare. Most runs work on real files in a temporary folder, where a hard link made
 * beforehand shows what was overwritten after the name is gone. Two substitute disks cover what
 * real files cannot show easily: the order of overwrite, sync, close and delete, and a name that
 * changes hands just before the delete.
 */
#include "erase/erase_program.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/screens.h"
#include "posix/regular_file_disk.h"
#include "run/error_stop.h"
#include "support/test_env.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// How a run ended: the program it started, or the message of its stop.
struct Outcome {
  // At most one of the two is set. Both stay empty if the erase returns, which runWith reports as
  // a failure.
  std::optional<std::string> started;
  std::optional<std::string> stop;
};

// Replies are added to the terminal's script before the run starts. Without a disk, the overload
// of runErase that takes only the environment is used.
Outcome runWith(TestEnv& t, const std::vector<std::string>& replies, EraseDisk* disk = nullptr) {
  for (const auto& r : replies) t.terminal.reply(r);
  Outcome out;
  try {
    if (disk != nullptr) {
      runErase(t.env, *disk);
    } else {
      runErase(t.env);
    }
    ADD_FAILURE() << "the erase returned instead of starting the launcher";
  } catch (const ProgramStarted& s) {
    out.started = s.program;
  } catch (const ErrorStop& stop) {
    out.stop = stop.what();
  }
  return out;
}

// The bytes run 1, 8, 15 and so on, and repeat only after 256 because 7 is odd. Few of them are
// 0xFF (the first is at index 146, where 146 * 7 + 1 = 1023), so a stretch left unwritten shows
// up.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to make two listings
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The whole screen of a run that stops before it reports anything: title, prompt and the reply
// exactly as typed.
std::string asked(const std::string& name) { return kEraseTitle + kErasePrompt + name + "\n"; }

// The erased size is the file size rounded up to whole records: 129 bytes need 2 records, so 256
// are written, while an empty file needs none.
struct SizeCase {
  std::size_t size;
  std::size_t erased;  // n * 128
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class EraseSizes : public ::testing::TestWithParam<SizeCase> {};

// A second name of the same file keeps what the erase left on the disk.
TEST_P(EraseSizes, OverwritesWholeRecordsAndDeletes) {
  const SizeCase c = GetParam();
  TestEnv t;
  writeFile(t.dir / "secret.dat", patterned(c.size));
  fs::create_hard_link(t.dir / "secret.dat", t.dir / "kept");

  // The empty second reply answers the pause after the report; the launcher starts only then.
  const Outcome out = runWith(t, {"secret.dat", ""});

  EXPECT_EQ(out.started, "OBRANDO.EXE");
  EXPECT_FALSE(out.stop);
  EXPECT_EQ(t.terminal.transcript(),
            asked("secret.dat") + eraseReport(std::to_string(c.erased), "secret.dat") + "\n");
  EXPECT_FALSE(fs::exists(t.dir / "secret.dat"));
  // Comparing the whole content checks the length too: a 1-byte file must have grown to 128 bytes
  // of 0xFF.
  EXPECT_EQ(readFile(t.dir / "kept"), std::string(c.erased, '\xFF'));
}

// 65537 bytes take 513 records, or 65664 bytes. 4194176 is 32767 * 128, the largest size accepted.
INSTANTIATE_TEST_SUITE_P(Lengths, EraseSizes,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 128}, SizeCase{128, 128},
                                           SizeCase{129, 256}, SizeCase{200, 256},
                                           SizeCase{256, 256}, SizeCase{65537, 65664},
                                           SizeCase{4194176, 4194176}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST(Erase, OneByteTooLongIsOverflowAndUntouched) {
  TestEnv t;
  const std::string bytes = patterned(4194177);
  writeFile(t.dir / "big.dat", bytes);
  // One reply is enough, because the size is refused before any write and the pause is never
  // reached.
  const Outcome out = runWith(t, {"big.dat"});
  EXPECT_EQ(out.stop, "Overflow");
  EXPECT_FALSE(out.started);
  EXPECT_EQ(t.terminal.transcript(), asked("big.dat"));
  EXPECT_EQ(readFile(t.dir / "big.dat"), bytes);
}

// Replies that name no file stop at once and leave the folder as it was.
TEST(Erase, NoSuchFileCreatesNothing) {
  for (const std::string reply : {"missing.dat", "", "   ", "\"\"", "nofolder/x.dat"}) {
    // A new environment for each reply keeps the transcripts and folders apart.
    TestEnv t;
    writeFile(t.dir / "other.dat", "abc");
    const Outcome out = runWith(t, {reply});
    EXPECT_EQ(out.stop, "File not found") << "[" << reply << "]";
    EXPECT_EQ(t.terminal.transcript(), asked(reply));
    EXPECT_EQ(entries(t.dir.path()), std::vector<std::string>{"other.dat"}) << reply;
    EXPECT_EQ(readFile(t.dir / "other.dat"), "abc");
  }
}

TEST(Erase, CommaOutsideQuotesIsAskedAgain) {
  TestEnv t;
  writeFile(t.dir / "a", "x");
  writeFile(t.dir / "a,b", "y");
  // The bare a,b is refused and must not be cut to "a", a file that exists here. The quoted form
  // names "a,b". The pause follows the same rule: c,d is refused and its prompt is shown again
  // before the empty reply ends it.
  const Outcome out = runWith(t, {"a,b", "\"a,b\"", "c,d", ""});
  EXPECT_EQ(out.started, "OBRANDO.EXE");
  EXPECT_EQ(t.terminal.transcript(), kEraseTitle + kErasePrompt + "a,b\n" + kRedo + kErasePrompt +
                                         "\"a,b\"\n" + eraseReport("128", "a,b") + "c,d\n" + kRedo +
                                         kPausePrompt + "\n");
  EXPECT_FALSE(fs::exists(t.dir / "a,b"));
  EXPECT_EQ(readFile(t.dir / "a"), "x");
}

// Only the name's own regular file is erased; everything else is refused
// with nothing written or deleted.
TEST(Erase, RefusesWhatIsNotARegularFile) {
  TestEnv t;
  writeFile(t.dir / "target.dat", "keep me");
  fs::create_directory(t.dir / "folder");
  writeFile(t.dir / "folder" / "inside", "keep me too");
  fs::create_symlink("target.dat", t.dir / "link");
  fs::create_symlink("nowhere.dat", t.dir / "dangling");
  fs::create_directory_symlink("folder", t.dir / "folderlink");
  // Nothing holds the other end, so an erase that opened the pipe and waited for a partner would
  // hang here.
  ASSERT_EQ(::mkfifo((t.dir / "pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (t.dir / "sock").string();
  // Strictly less, to leave room for the terminating zero, which the zeroed address supplies after
  // the copied path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Taken once all the entries exist, including the socket file that bind makes.
  const auto before = entries(t.dir.path());

  for (const std::string name :
       {"folder", "folder/", ".", "link", "dangling", "folderlink", "pipe", "sock", "/dev/null"}) {
    // The environment is shared by all the names, so the earlier dialogue has to go before this
    // one is compared.
    t.terminal.clearTranscript();
    const Outcome out = runWith(t, {name});
    EXPECT_EQ(out.stop, "Bad file name") << name;
    EXPECT_EQ(t.terminal.transcript(), asked(name));
  }
  ::close(sock);
  EXPECT_EQ(entries(t.dir.path()), before);
  EXPECT_EQ(readFile(t.dir / "target.dat"), "keep me");
  EXPECT_EQ(readFile(t.dir / "folder" / "inside"), "keep me too");
  EXPECT_TRUE(fs::is_symlink(t.dir / "link"));
  // Opening the dangling link with permission to create would have made its target.
  EXPECT_FALSE(fs::exists(t.dir / "nowhere.dat"));
}

TEST(Erase, ReadOnlyFileIsPermissionDenied) {
  // Mode bits do not hold back the superuser, so the expected refusal would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  TestEnv t;
  writeFile(t.dir / "locked.dat", "keep me");
  fs::permissions(t.dir / "locked.dat", fs::perms::owner_read);
  const Outcome out = runWith(t, {"locked.dat"});
  EXPECT_EQ(out.stop, "Permission denied");
  EXPECT_EQ(readFile(t.dir / "locked.dat"), "keep me");
}

TEST(Erase, EndOfInputAtThePauseStopsAfterTheErase) {
  TestEnv t;
  writeFile(t.dir / "f", "x");
  // With no reply left for the pause, the stop comes after the report, when the file is already
  // deleted.
  const Outcome out = runWith(t, {"f"});
  EXPECT_EQ(out.stop, "Input past end");
  EXPECT_EQ(t.terminal.transcript(), asked("f") + eraseReport("128", "f"));
  EXPECT_FALSE(fs::exists(t.dir / "f"));
}

// A disk that logs what the erase asks of it.
class LoggingDisk final : public EraseDisk {
 public:
  // With full set, the first write throws "Disk full"; length is what the erase sees as the file's
  // size.
  explicit LoggingDisk(std::uint64_t length, bool full = false) : length_(length), full_(full) {}

  std::unique_ptr<RecordFile> openExisting(const std::string& name, std::size_t recordSize) override {
    log.push_back("open " + name + " " + std::to_string(recordSize));
    return std::make_unique<File>(*this);
  }
  void remove(const std::string& name) override { log.push_back("remove " + name); }

  std::vector<std::string> log;
  std::uint64_t writes = 0;

 private:
  class File final : public RecordFile {
   public:
    // The file keeps a reference to its disk, so the disk must outlive it.
    explicit File(LoggingDisk& disk) : disk_(disk) {}
    std::uint64_t length() const override { return disk_.length_; }
    // Logged although no test expects it: a read would break the exact comparison of the log.
    void read(std::uint64_t, std::span<std::uint8_t>) override { disk_.log.push_back("read"); }
    void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
      if (disk_.full_) throw ErrorStop("Disk full");
      // Writes must follow one another without gap or overlap. Positions count records from 0, so
      // a write of 256 bytes at record 0 must be followed by one at record 2.
      EXPECT_EQ(first, disk_.next_);
      EXPECT_EQ(std::count(in.begin(), in.end(), std::uint8_t{0xFF}),
                static_cast<std::ptrdiff_t>(in.size()));
      disk_.next_ = first + in.size() / 128;
      // Writes are counted, not logged, so the log does not depend on how the erase divides its
      // work.
      ++disk_.writes;
    }
    void sync() override { disk_.log.push_back("sync after " + std::to_string(disk_.next_)); }
    void close() override { disk_.log.push_back("close"); }

   private:
    LoggingDisk& disk_;
  };

  std::uint64_t length_;
  bool full_;
  std::uint64_t next_ = 0;
};

TEST(Erase, LargestFileInFewWritesMadeDurableBeforeTheDelete) {
  TestEnv t;
  LoggingDisk disk(4194176);
  const Outcome out = runWith(t, {"f", ""}, &disk);
  EXPECT_EQ(out.started, "OBRANDO.EXE");
  // The sync must come after the last record and before the delete; otherwise the name could be
  // gone while the overwrite had not reached the disk.
  EXPECT_EQ(disk.log, (std::vector<std::string>{"open f 128", "sync after 32767", "close", "remove f"}));
  // 64 writes for 4194176 bytes means an average of at least 65534 bytes each, so writing record
  // by record fails.
  EXPECT_LE(disk.writes, 64u);
}

TEST(Erase, WriteErrorStopsBeforeTheDelete) {
  TestEnv t;
  LoggingDisk disk(200, true);
  const Outcome out = runWith(t, {"f", ""}, &disk);
  EXPECT_EQ(out.stop, "Disk full");
  // The open alone in the log shows that neither a sync nor a delete followed the failed write.
  EXPECT_EQ(disk.log, std::vector<std::string>{"open f 128"});
  EXPECT_EQ(t.terminal.transcript(), asked("f"));
}

// Another file put in the name's place, while the file opened keeps its data.
void replaceWithOtherFile(const fs::path& name) {
  // Writing to the name directly would change the opened file itself. The rename gives the name to
  // a different file instead.
  writeFile(name.string() + ".new", "other");
  fs::rename(name.string() + ".new", name);
}

// What takes the name's place between the open and the deletion.
struct Swap {
  const char* label;
  void (*swap)(const fs::path& name);
  // The message remove must stop with after this swap.
  const char* message;
};
void PrintTo(const Swap& c, std::ostream* os) { *os << c.label; }

// The link's target is relative to its own folder, so it leads to the very file that was opened
// and must still be refused. A name that is simply gone gives the other message.
const Swap kSwaps[] = {
    {"OtherFile", replaceWithOtherFile, "Bad file name"},
    {"LinkToTheFile",
     [](const fs::path& name) {
       fs::remove(name);
       fs::create_symlink("kept", name);
     },
     "Bad file name"},
    {"Folder",
     [](const fs::path& name) {
       fs::remove(name);
       fs::create_directory(name);
     },
     "Bad file name"},
    {"Nothing", [](const fs::path& name) { fs::remove(name); }, "File not found"},
};

class EraseDiskSwapped : public ::testing::TestWithParam<Swap> {};

// The name is examined again before the deletion: whatever took the place of
// the file opened stays as it is. "kept", a second name of the opened file,
// keeps it alive, so that a new file never reuses its identity.
TEST_P(EraseDiskSwapped, NameThatNoLongerLeadsToTheOpenedFileIsNotDeleted) {
  TempDir dir;
  const fs::path name = dir / "f";
  writeFile(name, "secret");
  fs::create_hard_link(name, dir / "kept");
  RegularFileDisk disk;
  // Opened before the swap and through the same disk object that later removes the name, so that
  // remove has an opened file to compare with.
  const auto file = disk.openExisting(name.string(), kEraseRecordSize);
  GetParam().swap(name);
  // symlink_status does not follow links, so a link is seen as a link, and a missing name as not
  // found.
  const fs::file_type swapped = fs::symlink_status(name).type();
  try {
    disk.remove(name.string());
    ADD_FAILURE() << "deleted";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), GetParam().message);
  }
  file->close();
  EXPECT_EQ(fs::symlink_status(name).type(), swapped);
  EXPECT_EQ(readFile(dir / "kept"), "secret");
}

INSTANTIATE_TEST_SUITE_P(Places, EraseDiskSwapped, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.label); });

// A disk on which another file takes the name's place after the overwrite.
class SwappingDisk final : public EraseDisk {
 public:
  std::unique_ptr<RecordFile> openExisting(const std::string& name,
                                           std::size_t recordSize) override {
    return disk_.openExisting(name, recordSize);
  }
  void remove(const std::string& name) override {
    // The swap comes at the last moment, after the erase has finished its overwrite, so only the
    // check inside the real disk's remove can notice it.
    replaceWithOtherFile(name);
    disk_.remove(name);
  }

 private:
  RegularFileDisk disk_;
};

TEST(Erase, FileSwappedBeforeTheDeleteStopsWithNothingDeleted) {
  TestEnv t;
  writeFile(t.dir / "f", "secret");
  fs::create_hard_link(t.dir / "f", t.dir / "kept");
  SwappingDisk disk;
  const Outcome out = runWith(t, {"f", ""}, &disk);
  EXPECT_EQ(out.stop, "Bad file name");
  EXPECT_FALSE(out.started);
  // The report line is already on the screen when the delete is refused, but no pause follows it,
  // hence the text written out here.
  EXPECT_EQ(t.terminal.transcript(), asked("f") + " Erased  128  bytes of file: f\n");
  EXPECT_EQ(readFile(t.dir / "f"), "other");
  // The opened file was overwritten before the swap: its 6 bytes became one full record.
  EXPECT_EQ(readFile(t.dir / "kept"), std::string(128, '\xFF'));
}

TEST(Erase, RecordCountFitsSixteenBits) {
  EXPECT_EQ(eraseRecordCount(0), 0u);
  EXPECT_EQ(eraseRecordCount(129), 2u);
  EXPECT_EQ(eraseRecordCount(4194176), 32767u);
  EXPECT_FALSE(eraseRecordCount(4194177));
  // 2^40 bytes are 2^33 records, whose low 32 bits are all zero; a count cut to 16 or 32 bits
  // would pass as 0.
  EXPECT_FALSE(eraseRecordCount(std::uint64_t{1} << 40));
}

}  // namespace
}  // namespace qz::testing
