// What an error stop of the disk layer concerns: the name as it was given to
// the file system (never the new file written beside it, nor the file a
// symbolic link leads to) and the reason, for failures that only the sync
// seam can bring about; and how standard error's line shows them.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "posix/disk_files.h"
#include "run/error_stop.h"
#include "support/failing_sync.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::ScopedDirectory;
using testing::TempDir;
using testing::writeFile;

std::optional<Concern> concernOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErrorStop& stop) {
    return stop.concern();
  }
  ADD_FAILURE() << "no error stop";
  return std::nullopt;
}

TEST(NamedFiles, AFailedSyncConcernsTheNameAsGiven) {
  struct Kind {
    std::string label;
    std::function<void(FileSystem&, const std::string&)> write;
  };
  const auto text = [](OutputMode mode) {
    return [mode](FileSystem& files, const std::string& name) {
      auto out = files.openTextOutput(name, Permissions::Normal, mode);
      out->writeLine("new");
      out->close();
    };
  };
  const Kind kinds[] = {
      {"key file or log", text(OutputMode::ReplaceWhole)},
      {"text output", text(OutputMode::ReplaceStreamed)},
      {"record output",
       [](FileSystem& files, const std::string& name) {
         auto out = files.openRecordFile(name, 512, RecordAccess::ReplaceWhole);
         out->write(0, std::vector<std::uint8_t>(512, 'n'));
         out->close();
       }},
      // In place: the file itself, made durable before the run ends.
      {"record file in place",
       [](FileSystem& files, const std::string& name) {
         auto file = files.openRecordFile(name, 512, RecordAccess::ReadWrite);
         file->write(0, std::vector<std::uint8_t>(512, 'n'));
         file->sync();
       }},
  };
  for (const Kind& kind : kinds) {
    for (const std::string name : {"file", "sub/../file", "link"}) {
      TempDir dir;
      const ScopedDirectory in(dir.path());
      fs::create_directory(dir / "sub");
      fs::create_symlink("file", dir / "link");
      writeFile(dir / "file", "old");
      // The new file beside the target, or the target itself in place.
      const std::string synced = kind.label.ends_with("in place") ? "/file" : testing::newFileOf("file");
      DiskFileSystem failing(std::nullopt, testing::failingSyncOf(synced, EIO));
      EXPECT_EQ(concernOf([&] { kind.write(failing, name); }),
                (Concern{name, "Input/output error"}))
          << kind.label << ", " << name;
    }
  }
}

// The first name attached is the one kept: the layer nearest the failure
// that knows a name is the one the user gave.
TEST(NamedFiles, TheFirstNameStays) {
  ErrorStop stop("Disk full", "No space left on device");
  EXPECT_EQ(stop.concern(), std::nullopt);
  stop.about("notes.txt").about(".notes.txt.unfinished-abc123");
  EXPECT_EQ(stop.concern(), (Concern{"notes.txt", "No space left on device"}));
  EXPECT_STREQ(stop.what(), "Disk full");
  // A name without a reason of its own gives the message.
  EXPECT_EQ(ErrorStop("Input past end").about("a.txt").concern(), (Concern{"a.txt", "Input past end"}));
}

TEST(NamedFiles, TheLineOnStandardError) {
  struct Case {
    std::string name;
    std::string line;
  };
  for (const Case& c : {
           Case{"notes.txt", "KVELTAR2: notes.txt: why"},
           Case{"/usr/lib/qzsuite/KVELTAR1.DOC", "KVELTAR2: /usr/lib/qzsuite/KVELTAR1.DOC: why"},
           Case{"LPT1:", "KVELTAR2: LPT1:: why"},
           Case{"my notes.txt", "KVELTAR2: 'my notes.txt': why"},
           Case{"notes.txt ", "KVELTAR2: 'notes.txt ': why"},
           Case{"", "KVELTAR2: '': why"},
           Case{"it's", "KVELTAR2: 'it'\\''s': why"},
           Case{"a*b", "KVELTAR2: 'a*b': why"},
           // Control characters show as the file header shows them, quoted
           // as the name needed: none reaches the terminal.
           Case{"tab\there", "KVELTAR2: 'tab^Ihere': why"},
           Case{"red\x1b[31m.txt", "KVELTAR2: 'red^[[31m.txt': why"},
           Case{"bell\a", "KVELTAR2: 'bell^G': why"},
           Case{"hidden\rKVELTAR2: fine", "KVELTAR2: 'hidden^MKVELTAR2: fine': why"},
           Case{"two\nlines", "KVELTAR2: 'two^Jlines': why"},
           Case{"csi\x9b" "31m", "KVELTAR2: 'csiM-^[31m': why"},
           Case{"del\x7f", "KVELTAR2: 'del^?': why"},
           // UTF-8 letters show as they are; a control character of the
           // second range in UTF-8 (U+009B), or bytes that are no UTF-8, do not.
           Case{"r\xc3\xa9sum\xc3\xa9.txt", "KVELTAR2: r\xc3\xa9sum\xc3\xa9.txt: why"},
           Case{"utf\xc2\x9b" "31m", "KVELTAR2: 'utfM-BM-^[31m': why"},
           Case{"cut\xc3", "KVELTAR2: cutM-C: why"},
       }) {
    EXPECT_EQ(concernLine("KVELTAR2", Concern{c.name, "why"}), c.line) << c.name;
  }
}

TEST(NamedFiles, TooLargeInGroupsOfThreeDigits) {
  EXPECT_EQ(tooLargeReason(5'242'880, 4'193'792, "that encipher"),
            "5,242,880 bytes, more than the 4,193,792 that encipher");
  EXPECT_EQ(tooLargeReason(1'000, 999, "that fit"), "1,000 bytes, more than the 999 that fit");
  EXPECT_EQ(tooLargeReason(18'446'744'073'709'551'615u, 100'000, "x"),
            "18,446,744,073,709,551,615 bytes, more than the 100,000 x");
}

}  // namespace
}  // namespace qz
