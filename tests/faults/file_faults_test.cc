// Files the system cannot write or read: a full device or disk, a folder, a
// path that is not writable or does not lead anywhere. Each stops the
// program with the condition's message and status 1; nothing is written but
// the files the dialogue named, and an output that is not complete leaves
// its name as it was (no new file beside it either).

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "faults/replies.h"

namespace qz::faults {
namespace {

struct FileCase {
  std::string name;
  std::string program;
  std::vector<std::string> replies;
  std::string message;
  std::set<std::string> named;             // may change; nothing else may
  std::optional<unsigned long> sizeLimit;  // bytes a file may reach: a full disk
  bool permissionsApply = false;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

FileCase stop(std::string name, std::string program, std::vector<std::string> replies,
              std::string message, std::set<std::string> named = {}) {
  return {std::move(name),
          std::move(program),
          std::move(replies),
          std::move(message),
          std::move(named),
          std::nullopt,
          false};
}
FileCase onFullDisk(FileCase c, unsigned long bytes) {
  c.sizeLimit = bytes;
  return c;
}
FileCase withModes(FileCase c) {
  c.permissionsApply = true;
  return c;
}

// Every folder holds the same files; "full" is a node of the full device
// where one can be made.
void prepare(const Folder& folder) {
  folder.write("plain.txt", std::string(2000, 'p') + "\r\n" + std::string(3000, 'q') + "\r\n");
  folder.write("out.txt", "an older output\r\n");
  folder.write("plain.bin", std::string(1500, '\x07'));
  folder.write("old.bin", std::string(3000, 'o'));
  folder.write("empty.bin", "");
  folder.write("k.key", joinLines(keyFileLines()));
  folder.write("old.log", "an older log\r\n");
  folder.write("small.txt", "one line\r\n");
  fs::create_directory(folder / "sub");
  folder.write("sub/inside", "inside");
  fs::create_directory(folder / "ro");
  folder.write("ro/old.txt", "old");
  ::chmod((folder / "ro").c_str(), 0555);
  folder.write("locked.txt", "locked");
  ::chmod((folder / "locked.txt").c_str(), 0444);
  folder.write("secret.txt", "secret");
  ::chmod((folder / "secret.txt").c_str(), 0);
}

const std::string kFull = "@full";  // replaced by the folder's full device

std::vector<FileCase> fullDevices() {
  return {
      stop("TextOutputOnFullDevice", "KVELTAR2", text(kFull, "plain.txt"), "Disk full"),
      stop("TextKeySaveOnFullDevice", "KVELTAR2", textSave(kFull), "Disk full", {"out.txt"}),
      stop("TextLogOnFullDevice", "KVELTAR2", textLog(kFull), "Disk full", {"out.txt"}),
      stop("BinaryKeySaveOnFullDevice", "KVELTAR1", binarySave(kFull), "Disk full", {"out.bin"}),
      stop("BinaryLogOnFullDevice", "KVELTAR1", binaryLog(kFull), "Disk full", {"out.bin"}),
  };
}

std::vector<FileCase> refusedNames() {
  const std::string denied = "Permission denied";
  return {
      // A device is refused for record files.
      stop("BinaryOutputOnFullDevice", "KVELTAR1", binary("/dev/full", "plain.bin"),
           "Bad file name"),
      stop("BinaryOutputOnFullDeviceNode", "KVELTAR1", binary(kFull, "plain.bin"), "Bad file name"),
      // A file size limit is a full disk for regular files.
      onFullDisk(stop("TextOutputOnFullDisk", "KVELTAR2", text("new.txt", "plain.txt"), "Disk full"),
                 4096),
      onFullDisk(stop("TextOutputOverAnOutputOnFullDisk", "KVELTAR2", text("out.txt", "plain.txt"),
                      "Disk full"),
                 4096),
      onFullDisk(stop("TextKeySaveOnFullDisk", "KVELTAR2", textSave("k2.key"), "Disk full",
                      {"out.txt", "k2.key"}),
                 200),
      onFullDisk(stop("TextLogOnFullDisk", "KVELTAR2", textLog("my.log"), "Disk full",
                      {"out.txt", "my.log"}),
                 200),
      onFullDisk(stop("BinaryKeySaveOnFullDisk", "KVELTAR1", binarySave("k2.key", "empty.bin"),
                      "Disk full", {"out.bin", "k2.key"}),
                 200),
      onFullDisk(stop("BinaryLogOnFullDisk", "KVELTAR1", binaryLog("my.log", "empty.bin"),
                      "Disk full", {"out.bin", "my.log"}),
                 200),
      onFullDisk(stop("BinaryOutputOnFullDisk", "KVELTAR1", binary("new.bin", "plain.bin"),
                      "Disk full"),
                 1024),
      onFullDisk(stop("BinaryOutputOverAnOutputOnFullDisk", "KVELTAR1", binary("old.bin", "plain.bin"),
                      "Disk full"),
                 1024),
      // The erase writes the last record whole: 1500 bytes grow to 1536.
      onFullDisk(stop("EraseGrowingPastTheLimit", "SKALMOR", erase("plain.bin"), "Disk full",
                      {"plain.bin"}),
                 1500),
      // A key file or log that fails is no loss: the old one stays whole.
      onFullDisk(stop("TextKeySaveOverAKeyFileOnFullDisk", "KVELTAR2",
                      text("out.txt", "small.txt", {"y", "k.key"}), "Disk full", {"out.txt"}),
                 200),
      onFullDisk(stop("TextLogOverALogOnFullDisk", "KVELTAR2",
                      text("out.txt", "small.txt", {"n", "y", "old.log"}), "Disk full",
                      {"out.txt"}),
                 200),
      onFullDisk(stop("BinaryKeySaveOverAKeyFileOnFullDisk", "KVELTAR1",
                      binarySave("k.key", "empty.bin"), "Disk full", {"out.bin"}),
                 200),
      onFullDisk(stop("BinaryLogOverALogOnFullDisk", "KVELTAR1", binaryLog("old.log", "empty.bin"),
                      "Disk full", {"out.bin"}),
                 200),
      // Folders. An existing output survives a folder given as input.
      stop("TextOutputFolder", "KVELTAR2", text("sub", "plain.txt"), "Bad file name"),
      stop("TextInputFolder", "KVELTAR2", text("out.txt", "sub"), "Bad file name"),
      stop("BinaryOutputFolder", "KVELTAR1", binary("sub", "plain.bin"), "Bad file name"),
      stop("BinaryInputFolder", "KVELTAR1", binary("out.bin", "sub"), "Bad file name"),
      stop("BinaryMissingInput", "KVELTAR1", binary("old.bin", "missing.bin"), "File not found"),
      stop("TextMissingInput", "KVELTAR2", text("out.txt", "missing.txt"), "File not found"),
      stop("BinaryBothFolder", "KVELTAR1", binary("sub", "sub"), "Bad file name"),
      stop("EraseFolder", "SKALMOR", erase("sub"), "Bad file name"),
      stop("TextKeyLoadFolder", "KVELTAR2", textLoad("sub"), "Bad file name"),
      stop("BinaryKeyLoadFolder", "KVELTAR1", binaryLoad("sub"), "Bad file name"),
      stop("TextKeySaveFolder", "KVELTAR2", textSave("sub"), "Bad file name", {"out.txt"}),
      stop("BinaryKeySaveFolder", "KVELTAR1", binarySave("sub"), "Bad file name", {"out.bin"}),
      stop("TextLogFolder", "KVELTAR2", textLog("sub"), "Bad file name", {"out.txt"}),
      stop("BinaryLogFolder", "KVELTAR1", binaryLog("sub"), "Bad file name", {"out.bin"}),
      // Paths that lead nowhere.
      stop("TextOutputNoFolder", "KVELTAR2", text("nowhere/out.txt", "plain.txt"),
           "Path not found"),
      stop("BinaryOutputNoFolder", "KVELTAR1", binary("nowhere/o.bin", "plain.bin"),
           "Path not found"),
      stop("TextKeySaveNoFolder", "KVELTAR2", textSave("nowhere/k.key"), "Path not found",
           {"out.txt"}),
      stop("TextInputThroughFile", "KVELTAR2", text("out.txt", "plain.txt/x"), "File not found"),
      stop("EraseThroughFile", "SKALMOR", erase("plain.txt/x"), "File not found"),
      // Modes that forbid it.
      withModes(
          stop("TextOutputInReadOnlyFolder", "KVELTAR2", text("ro/new.txt", "plain.txt"), denied)),
      withModes(stop("TextOutputReadOnly", "KVELTAR2", text("locked.txt", "plain.txt"), denied)),
      withModes(stop("TextInputUnreadable", "KVELTAR2", text("out.txt", "secret.txt"), denied)),
      withModes(stop("BinaryOutputInReadOnlyFolder", "KVELTAR1", binary("ro/new.bin", "plain.bin"),
                     denied)),
      withModes(
          stop("BinaryOutputReadOnly", "KVELTAR1", binary("locked.txt", "plain.bin"), denied)),
      withModes(stop("BinaryInputUnreadable", "KVELTAR1", binary("out.bin", "secret.txt"), denied)),
      withModes(stop("EraseReadOnly", "SKALMOR", erase("locked.txt"), denied)),
      withModes(stop("TextKeyLoadUnreadable", "KVELTAR2", textLoad("secret.txt"), denied)),
      withModes(stop("BinaryKeyLoadUnreadable", "KVELTAR1", binaryLoad("secret.txt"), denied)),
      withModes(stop("TextKeySaveInReadOnlyFolder", "KVELTAR2", textSave("ro/k.key"), denied,
                     {"out.txt"})),
      withModes(
          stop("TextKeySaveReadOnly", "KVELTAR2", textSave("locked.txt"), denied, {"out.txt"})),
      withModes(
          stop("BinaryKeySaveReadOnly", "KVELTAR1", binarySave("locked.txt"), denied, {"out.bin"})),
      withModes(stop("BinaryKeySaveInReadOnlyFolder", "KVELTAR1", binarySave("ro/k.key"), denied,
                     {"out.bin"})),
      withModes(
          stop("TextLogInReadOnlyFolder", "KVELTAR2", textLog("ro/my.log"), denied, {"out.txt"})),
      withModes(
          stop("BinaryLogReadOnly", "KVELTAR1", binaryLog("locked.txt"), denied, {"out.bin"})),
  };
}

class FaultFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(FaultFiles, StopsWithTheConditionsMessage) {
  FileCase c = GetParam();
  if (c.permissionsApply && !canApplyPermissions()) GTEST_SKIP() << "file modes do not bind here";
  Folder folder;
  prepare(folder);
  const std::string full = fullDevice(folder);
  for (auto& reply : c.replies) {
    if (reply == kFull) reply = full;
  }
  const Snapshot before = folder.shot();
  Start start = folder.start(c.program);
  start.fileSizeLimit = c.sizeLimit;
  start.permissionsApply = c.permissionsApply;
  const Outcome run = faults::run(start, c.replies);

  EXPECT_EQ(run.status, 1) << tail(run.screen);
  EXPECT_TRUE(endsWithStop(run.screen, c.message)) << tail(run.screen);
  EXPECT_TRUE(endsInDefaultColours(run.screen));
  // A save that failed is never confirmed.
  EXPECT_EQ(run.screen.find("*** Saved"), std::string::npos);
  EXPECT_EQ(touchedBeyond(before, folder.shot(), c.named), std::set<std::string>{});
}

// The output is named before the input is asked for, but a refused input
// leaves no file under its name.
TEST(FaultFiles, AFailingInputLeavesNoOutput) {
  for (const auto& [program, replies] :
       {std::pair{"KVELTAR1", binary("out.bin", "sub")}, std::pair{"KVELTAR1", binary("out.bin", "nothing")},
        std::pair{"KVELTAR2", text("out.bin", "sub")}, std::pair{"KVELTAR2", text("out.bin", "nothing")}}) {
    Folder folder;
    prepare(folder);
    const Outcome run = folder.run(program, replies);
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_FALSE(folder.has("out.bin")) << program;
  }
}

// Before anything is overwritten, the erase makes sure that the name can be
// deleted afterwards: a folder that does not let it go leaves the file as it
// was, and nothing else changes.
struct Undeletable {
  std::string name;
  std::string file;  // as typed
  std::function<bool(const Folder&)> prepare = [](const Folder&) { return true; };
};

void PrintTo(const Undeletable& c, std::ostream* os) { *os << c.name; }

constexpr uid_t kSomeoneElse = 4321;

// A shared folder such as /tmp: anyone may write in it, but only a file's
// owner (or the folder's) may delete it.
bool stickyFolderOfSomeoneElse(const Folder& folder) {
  fs::create_directory(folder / "shared");
  folder.write("shared/theirs.txt", "their secret");
  folder.write("shared/mine.txt", "my secret");
  return ::chmod((folder / "shared").c_str(), 01777) == 0 &&
         ::chmod((folder / "shared/theirs.txt").c_str(), 0666) == 0 &&
         ::chown((folder / "shared").c_str(), kSomeoneElse, kSomeoneElse) == 0 &&
         ::chown((folder / "shared/theirs.txt").c_str(), kSomeoneElse + 1, kSomeoneElse + 1) == 0;
}

class FaultUndeletable : public ::testing::TestWithParam<Undeletable> {};

TEST_P(FaultUndeletable, LeavesTheFileUntouched) {
  const Undeletable& c = GetParam();
  if (!canApplyPermissions()) GTEST_SKIP() << "file modes do not bind here";
  Folder folder;
  prepare(folder);
  if (!c.prepare(folder)) GTEST_SKIP() << "files of another user cannot be made here";
  const Snapshot before = folder.shot();
  Start start = folder.start("SKALMOR");
  start.permissionsApply = true;
  const Outcome run = faults::run(start, erase(c.file));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWithStop(run.screen, "Permission denied")) << tail(run.screen);
  EXPECT_EQ(run.screen.find(" Erased "), std::string::npos);
  EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Erase, FaultUndeletable,
    ::testing::Values(Undeletable{"ReadOnlyFolder", "ro/old.txt"},
                      Undeletable{"FolderWithoutSearch", "blind/old.txt",
                                  [](const Folder& f) {
                                    fs::create_directory(f / "blind");
                                    f.write("blind/old.txt", "old");
                                    return ::chmod((f / "blind").c_str(), 0666) == 0;
                                  }},
                      Undeletable{"StickyFolderOfSomeoneElse", "shared/theirs.txt",
                                  stickyFolderOfSomeoneElse}),
    [](const auto& info) { return info.param.name; });

// In that shared folder, one's own file is erased as anywhere else.
TEST(FaultFiles, EraseInAStickyFolderOfOwnFile) {
  if (!canApplyPermissions()) GTEST_SKIP() << "file modes do not bind here";
  Folder folder;
  prepare(folder);
  if (!stickyFolderOfSomeoneElse(folder)) GTEST_SKIP() << "files of another user cannot be made here";
  const Snapshot before = folder.shot();
  Start start = folder.start("SKALMOR");
  start.permissionsApply = true;
  const Outcome run = faults::run(start, erase("shared/mine.txt"));
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_FALSE(folder.has("shared/mine.txt"));
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"shared/mine.txt"}), std::set<std::string>{});
}

const auto kName = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Names, FaultFiles, ::testing::ValuesIn(refusedNames()), kName);
// A full device as output, key file or log: "Disk full", and its mode untouched.
INSTANTIATE_TEST_SUITE_P(FullDevice, FaultFiles, ::testing::ValuesIn(fullDevices()), kName);

}  // namespace
}  // namespace qz::faults
