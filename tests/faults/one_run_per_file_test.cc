// One run at a time on a file rewritten in place. Two runs that rewrite
// one file at once would encipher records twice or once in a mix that no
// decipherment restores; so an in-place run locks the file, and a file
// that another holds (another run waiting at its direction question, or
// another program's lock) is refused with "Permission denied" before
// anything of it changes. The run that holds it then goes on as if alone.
// An output to a second file takes no lock: the rename gives one whole
// winner.

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "faults/replies.h"

namespace qz::faults {
namespace {

constexpr std::string_view kDirection = "Encode or Decode (E or D) ? ";
const std::string kLocked =
    "KVELTAR1: data.bin: locked: another run of the suite is rewriting it, or another program holds it\n";

std::string plainBytes() {
  std::string bytes(3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// A lock on the whole file, held while this lives: an open file description
// lock, as another run takes it, or a process's record lock (fcntl), as
// many other programs take theirs.
class HeldLock {
 public:
  HeldLock(const fs::path& file, int command) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, command, &whole), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// Another run of KVELTAR1 in place on the file, waiting to be told the
// direction: it holds the file from its naming on.
class RunInPlace {
 public:
  explicit RunInPlace(const Folder& folder) : session_(folder.start("KVELTAR1")) {
    for (const auto& reply : binaryStart() + std::vector<std::string>{"data.bin", "data.bin"}) session_.reply(reply);
    EXPECT_TRUE(session_.waitFor(kDirection)) << tail(session_.screen());
  }
  // Encipher, and the end questions answered no.
  int finish() {
    for (const char* reply : {"e", "n", "n"}) session_.reply(reply);
    return session_.finish();
  }

 private:
  Session session_;
};

std::string decipher(const Folder& folder) {
  const Outcome run =
      folder.run("KVELTAR1", binaryStart() + std::vector<std::string>{"dec.bin", "data.bin", "d", "n", "n"});
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  return folder.read("dec.bin");
}

TEST(FaultOneRunPerFile, AFileThatAnotherHoldsIsRefusedBeforeAnythingChanges) {
  struct Holder {
    std::string label;
    std::function<std::function<int()>(const Folder&)> hold;  // what ends the hold, and its status
    bool enciphers;                                            // the holder is a run that goes on
  };
  const std::string plain = plainBytes();
  for (const Holder& h : {
           Holder{"AnotherRun",
                  [](const Folder& f) {
                    auto run = std::make_shared<RunInPlace>(f);
                    return std::function<int()>([run] { return run->finish(); });
                  },
                  true},
           Holder{"AnOpenFileDescriptionLock",
                  [](const Folder& f) {
                    auto lock = std::make_shared<HeldLock>(f / "data.bin", F_OFD_SETLK);
                    return std::function<int()>([lock]() mutable { return lock.reset(), 0; });
                  },
                  false},
           Holder{"AProcessRecordLock",
                  [](const Folder& f) {
                    auto lock = std::make_shared<HeldLock>(f / "data.bin", F_SETLK);
                    return std::function<int()>([lock]() mutable { return lock.reset(), 0; });
                  },
                  false},
       }) {
    Folder folder;
    folder.write("data.bin", plain);
    // Taken first: a process's record lock goes with any of its descriptors
    // of the file that it closes.
    const Snapshot before = folder.shot();
    const auto release = h.hold(folder);

    const Outcome refused = folder.run("KVELTAR1", binary("data.bin", "data.bin"));
    EXPECT_EQ(refused.status, 1) << h.label << tail(refused.screen);
    EXPECT_TRUE(endsWithStop(refused.screen, "Permission denied")) << h.label << tail(refused.screen);
    EXPECT_EQ(refused.screen.find("Encode or Decode"), std::string::npos) << h.label;
    EXPECT_EQ(refused.errors, kLocked) << h.label;
    EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{}) << h.label;

    // The holder goes on as if alone; once it lets go, the file is free.
    EXPECT_EQ(release(), 0) << h.label;
    if (!h.enciphers) EXPECT_EQ(folder.run("KVELTAR1", binary("data.bin", "data.bin")).status, 0) << h.label;
    std::string expected = plain;
    expected.resize(3072, '\0');
    const std::string back = decipher(folder);
    EXPECT_TRUE(sameBytes(back, expected)) << h.label;
  }
}

// An output to a second file replaces a file that another holds all the
// same: it is a new file, renamed over the name.
TEST(FaultOneRunPerFile, AnOutputToASecondFileTakesNoLock) {
  Folder folder;
  folder.write("data.bin", std::string(600, 'o'));
  folder.write("plain.bin", plainBytes());
  const HeldLock lock(folder / "data.bin", F_OFD_SETLK);
  const Outcome run = folder.run("KVELTAR1", binary("data.bin", "plain.bin"));
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_EQ(fs::file_size(folder / "data.bin"), 3072u);
}

}  // namespace
}  // namespace qz::faults
