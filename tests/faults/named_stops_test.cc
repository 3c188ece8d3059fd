// Error stops that concern a named file or device, in every program of the
// suite: the screen ends with the condition's message as it always has, and
// standard error then gets one line, "PROGRAM: NAME: reason", with the name
// as the user typed it (never the new file written beside it, nor the file a
// link leads to) and the system's or the suite's own reason. A stop that
// concerns no file adds nothing there, and neither does one that standard
// error has already taken for want of a screen.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "faults/replies.h"

namespace qz::faults {
namespace {

// Stand-ins in replies, settings and lines, replaced when the test runs.
const std::string kFull = "@full";      // the folder's full device
// Filled with the canonical path, because the expected line is compared byte for byte and the
// program names its files by the resolved path.
const std::string kSuite = "@suite";    // the suite folder, as the program finds it
// Needed wherever a setting must hold an absolute path, such as "@folder/bin" for PATH; the folder
// gets its real path when the test creates it.
const std::string kFolder = "@folder";  // the run's folder

// What a case adds to the folder, or to a suite folder of its own; false
// when this machine cannot make it.
using Setup = std::function<bool(const Folder& folder, const fs::path& suite)>;

// The case lists fill the first five fields by position in braces, so those must keep their order;
// the helpers below set the later ones by name.
struct NamedStop {
  std::string name;
  std::string program;
  std::vector<std::string> replies;
  // Compared through endsWithStop, so it is the tail of the screen that counts and the questions
  // before it are not spelled out.
  std::string screen;  // the screen's last line: the condition's message or the program's own
  std::string line;    // standard error, without its line end
  Setup setup = {};
  // Empty means no limit. It applies to the program under test, not to the test's own writing of
  // the files.
  std::optional<unsigned long> sizeLimit = std::nullopt;  // bytes a file may reach
  // Set where the refusal comes from file modes. Such a case is skipped when canApplyPermissions()
  // says no, since a user whom modes do not bind would simply succeed.
  bool permissionsApply = false;
  std::map<std::string, std::string> environment = {};
  // With the program alone there, each companion file it looks for is missing until the setup puts
  // something in its place.
  bool ownSuite = false;  // a suite folder holding the program alone, and what setup adds
  // With both ends open, opening the pipe would not block and writing to it would succeed, so the
  // program has to refuse it by its kind and not by a failed open.
  bool heldPipe = false;  // a named pipe "pipe" whose both ends the test holds
};

// Googletest finds this by its name and prints the case's name in a failure, in place of a dump of
// the struct's bytes.
void PrintTo(const NamedStop& c, std::ostream* os) { *os << c.name; }

// Like the helpers after it, this takes the case by value and returns the changed copy, so that
// calls nest inside one list entry, as in withSetting(with({...}, setup), "PATH", value).
NamedStop limited(NamedStop c, unsigned long bytes) {
  c.sizeLimit = bytes;
  return c;
}
NamedStop withModes(NamedStop c) {
  c.permissionsApply = true;
  return c;
}
// The setup is overwritten even when none is passed, so a setup given by an inner with() would be
// lost: pass it here as the second argument instead.
NamedStop inSuiteOfItsOwn(NamedStop c, Setup setup = {}) {
  c.ownSuite = true;
  c.setup = std::move(setup);
  return c;
}
// Replaces the setup and does not add to it: a case that needs two preparations has to do both in
// one function.
NamedStop with(NamedStop c, Setup setup) {
  c.setup = std::move(setup);
  return c;
}
// The test makes this pipe itself after the setup has run, so the case needs no pipeNamedPipe.
NamedStop withHeldPipe(NamedStop c) {
  c.heldPipe = true;
  return c;
}
// Calls for different names add up; a second call for the same name replaces the first value.
NamedStop withSetting(NamedStop c, const std::string& name, const std::string& value) {
  c.environment[name] = value;
  return c;
}

// Every case starts from this same set of files in a fresh folder, so a case may name any of them.
// Changing a size or a content here can change what several cases expect.
void prepare(const Folder& folder) {
  // 2000 + 2 + 3000 + 2 = 5004 bytes, which is past the 4096 allowed in the full-disk case for the
  // text program.
  folder.write("plain.txt", std::string(2000, 'p') + "\r\n" + std::string(3000, 'q') + "\r\n");
  folder.write("small.txt", "one line\r\n");
  folder.write("empty.txt", "");
  // An existing file under the usual output name, so the text cases also meet an output that is
  // already there.
  folder.write("out.txt", "an older output\r\n");
  // 1500 bytes: more than the 1024 that the full-disk cases for KVELTAR1 allow, and exactly the
  // 1500 of the erase case, where only the growth to 1536 passes the limit.
  folder.write("plain.bin", std::string(1500, '\x07'));
  // The one good key file, 28 lines: header, count line, 25 seeds and the closing line. The two
  // damaged ones below are cut from the same lines.
  folder.write("k.key", joinLines(keyFileLines()));
  folder.write("bad.key", "no key file at all\r\n");
  auto lines = keyFileLines();
  // Ten lines are the header, the count line and 8 of the 25 seeds (A and B(1) to B(7)), so
  // reading runs out of input at the first seed of C.
  folder.write("short.key", joinLines({lines.begin(), lines.begin() + 10}));
  // 27 lines hold all 25 seeds, so the end is met after the last key and not before it. That is a
  // different message from the one for short.key.
  folder.write("open.key", joinLines({lines.begin(), lines.end() - 1}));  // no closing line
  fs::create_directory(folder / "sub");
  fs::create_directory(folder / "ro");
  // Written before the folder loses its write permission: in the other order the file could not be
  // created by a user whom modes bind.
  folder.write("ro/old.txt", "old");
  ::chmod((folder / "ro").c_str(), 0555);
  // Filled first and made read-only after, for the same reason. It can still be read, so what
  // fails is opening it for writing.
  folder.write("locked.txt", "locked");
  ::chmod((folder / "locked.txt").c_str(), 0444);
  // Ends with no permission at all, so even reading it is refused.
  folder.write("secret.txt", "secret");
  ::chmod((folder / "secret.txt").c_str(), 0);
}

// No one holds the other end, so a plain open for reading would wait for a writer: a program that
// did not look at the kind of file first would hang here. A failed mkfifo returns false and the
// case is skipped.
bool pipeNamedPipe(const Folder& folder, const fs::path&) {
  return ::mkfifo((folder / "pipe").c_str(), 0644) == 0;
}

// A file of that size that takes no room on the disk.
Setup sparse(const std::string& name, std::uintmax_t size, bool inSuite = false) {
  // Captured by copy, since the lambda runs long after this function and its parameters are gone.
  return [=](const Folder& folder, const fs::path& suite) {
    // The verifier reads its checked files from the suite folder, the other programs theirs from
    // the run's folder.
    const fs::path path = inSuite ? suite / name : folder / name;
    writeFile(path, "");
    // Growing an empty file leaves a hole that reads as NULs, so 5,000,000 bytes cost neither time
    // nor space, while the size the program sees is the full one.
    fs::resize_file(path, size);
    return true;
  };
}

// The target is stored as written and resolved from the link's own folder. It need not exist:
// "nowhere/out.txt" leads to no folder, and a link whose target is its own name loops.
Setup link(const std::string& name, const std::string& target) {
  return [=](const Folder& folder, const fs::path&) {
    fs::create_symlink(target, folder / name);
    return true;
  };
}

// A printer command of the test's own, alone on the PATH: it reads what is
// printed and fails.
bool failingPrinter(const Folder& folder, const fs::path&) {
  // The script reads to the end before it fails, so the writer meets no closed pipe and exit
  // status 3 is the sole sign of trouble. It uses shell built-ins alone, because PATH holds
  // nothing but this folder.
  fs::create_directory(folder / "bin");
  folder.write("bin/lp", "#!/bin/sh\nwhile read -r line; do :; done\nexit 3\n");
  // The script needs the execute bit, or lp could not be started and the case would show the wrong
  // reason.
  fs::permissions(folder / "bin/lp", fs::perms::owner_all);
  return true;
}

// A printer command that takes nothing: it ends at once, and what is
// printed to it (80 KB, more than a pipe holds) meets a closed pipe.
bool printerTakingNothing(const Folder& folder, const fs::path&) {
  fs::create_directory(folder / "bin");
  folder.write("bin/lp", "#!/bin/sh\nexit 0\n");
  fs::permissions(folder / "bin/lp", fs::perms::owner_all);
  std::string text;
  // Each line is 79 + 2 = 81 bytes, so the text is 81,000 bytes. A short text could sit whole in
  // the pipe before the script ends, and then the write would succeed and the broken pipe would
  // not show.
  for (int i = 0; i < 1000; ++i) text += std::string(79, static_cast<char>('a' + i % 26)) + "\r\n";
  folder.write("long.txt", text);
  return true;
}

// Serves as user and group number alike. The file in the folder gets the next number, 4322, so
// that the folder and the file have different owners, and neither is the user who runs the
// program.
constexpr uid_t kSomeoneElse = 4321;

// Anyone may write in a shared folder such as /tmp, but only a file's owner
// (or the folder's) may delete it.
bool stickyFolderOfSomeoneElse(const Folder& folder, const fs::path&) {
  // Modes are set before ownership is given away, as only an owner or a privileged user may change
  // them. Mode 0666 lets anyone write the file, so the deletion alone is what the sticky bit
  // (01777) forbids. Giving a file away needs privilege; without it chown fails, the setup returns
  // false and the case is skipped.
  fs::create_directory(folder / "shared");
  folder.write("shared/theirs.txt", "their secret");
  return ::chmod((folder / "shared").c_str(), 01777) == 0 &&
         ::chmod((folder / "shared/theirs.txt").c_str(), 0666) == 0 &&
         ::chown((folder / "shared").c_str(), kSomeoneElse, kSomeoneElse) == 0 &&
         ::chown((folder / "shared/theirs.txt").c_str(), kSomeoneElse + 1, kSomeoneElse + 1) == 0;
}

// The system's wording for ENOENT, which the programs pass on unchanged.
const std::string kNoFile = "No such file or directory";

std::vector<NamedStop> textCases() {
  // The name follows as typed and then ": ", so a device name that ends in a colon shows two:
  // "LPT1:" gives "KVELTAR2: LPT1:: ...". Empty names and names with blanks are expected in single
  // quotes.
  const std::string p = "KVELTAR2: ";
  return {
      // Inputs.
      {"TextInputMissing", "KVELTAR2", text("out.txt", "missing.txt"), "File not found",
       p + "missing.txt: " + kNoFile},
      {"TextInputNameWithBlanks", "KVELTAR2", text("out.txt", "my notes.txt"), "File not found",
       p + "'my notes.txt': " + kNoFile},
      {"TextInputThroughAFile", "KVELTAR2", text("out.txt", "plain.txt/x"), "File not found",
       p + "plain.txt/x: Not a directory"},
      {"TextInputFolder", "KVELTAR2", text("out.txt", "sub"), "Bad file name",
       p + "sub: Is a directory"},
      {"TextInputDevice", "KVELTAR2", text("out.txt", "/dev/zero"), "Bad file name",
       p + "/dev/zero: a device, where a disk file is needed"},
      with({"TextInputPipe", "KVELTAR2", text("out.txt", "pipe"), "Bad file name",
            p + "pipe: a pipe, where a disk file is needed"},
           pipeNamedPipe),
      {"TextInputPrinter", "KVELTAR2", text("out.txt", "LPT1:"), "Bad file name",
       p + "LPT1:: the printer, which is not read"},
      {"TextInputCassette", "KVELTAR2", text("out.txt", "CAS1:"), "Device unavailable",
       p + "CAS1:: no cassette on this system"},
      withModes({"TextInputUnreadable", "KVELTAR2", text("out.txt", "secret.txt"),
                 "Permission denied", p + "secret.txt: Permission denied"}),
      {"TextDecipherEmpty", "KVELTAR2", textStart() + std::vector<std::string>{"out.txt", "empty.txt", "d"},
       "Input past end", p + "empty.txt: the file holds no line, and so no file header"},
      {"TextDecipherNeverEnciphered", "KVELTAR2",
       textStart() + std::vector<std::string>{"out.txt", "small.txt", "d"},
       "      file header = one line", p + "small.txt: its first line is no V1.53 KVELTAR2 file header"},
      // Outputs.
      {"TextOutputEmptyName", "KVELTAR2", text("", "plain.txt"), "Bad file name",
       p + "'': no name given"},
      {"TextOutputFolder", "KVELTAR2", text("sub", "plain.txt"), "Bad file name",
       p + "sub: Is a directory"},
      {"TextOutputEndingInASlash", "KVELTAR2", text("new/", "plain.txt"), "Bad file name",
       p + "new/: a folder's name, ending in /, where a file is needed"},
      with({"TextOutputPipe", "KVELTAR2", text("pipe", "plain.txt"), "Bad file name",
            p + "pipe: a pipe, where a disk file or device is needed"},
           pipeNamedPipe),
      withHeldPipe({"TextOutputPipeWithAReader", "KVELTAR2", text("pipe", "plain.txt"),
                    "Bad file name", p + "pipe: a pipe, where a disk file or device is needed"}),
      {"TextOutputCassette", "KVELTAR2", text("CAS1:", "plain.txt"), "Device unavailable",
       p + "CAS1:: no cassette on this system"},
      {"TextOutputNoFolder", "KVELTAR2", text("nowhere/out.txt", "plain.txt"), "Path not found",
       p + "nowhere/out.txt: " + kNoFile},
      // The name typed, not the file the link leads to.
      with({"TextOutputThroughALinkToNoFolder", "KVELTAR2", text("out.lnk", "plain.txt"),
            "Path not found", p + "out.lnk: " + kNoFile},
           link("out.lnk", "nowhere/out.txt")),
      with({"TextOutputLinkToItself", "KVELTAR2", text("loop.lnk", "plain.txt"), "Bad file name",
            p + "loop.lnk: Too many levels of symbolic links"},
           link("loop.lnk", "loop.lnk")),
      withModes({"TextOutputReadOnly", "KVELTAR2", text("locked.txt", "plain.txt"),
                 "Permission denied", p + "locked.txt: Permission denied"}),
      // The new file beside the name could not be made: the name is the one typed.
      withModes({"TextOutputInAReadOnlyFolder", "KVELTAR2", text("ro/new.txt", "plain.txt"),
                 "Permission denied", p + "ro/new.txt: Permission denied"}),
      limited({"TextOutputOnAFullDisk", "KVELTAR2", text("new.txt", "plain.txt"), "Disk full",
               p + "new.txt: File too large"},
              4096),
      {"TextOutputOnAFullDevice", "KVELTAR2", text(kFull, "plain.txt"), "Disk full",
       p + kFull + ": No space left on device"},
      // The printer.
      withSetting({"TextOutputPrinterWithoutLp", "KVELTAR2", text("LPT1:", "plain.txt"),
                   "Device unavailable", p + "LPT1:: lp could not be started: " + kNoFile},
                  "PATH", kFolder + "/nothing"),
      withSetting(with({"TextOutputPrinterFailing", "KVELTAR2", text("LPT1:", "plain.txt"),
                        "Device unavailable", p + "LPT1:: lp ended with status 3"},
                       failingPrinter),
                  "PATH", kFolder + "/bin"),
      withSetting(with({"TextOutputPrinterTakingNothing", "KVELTAR2", text("LPT1:", "long.txt"),
                        "Device unavailable", p + "LPT1:: lp: Broken pipe"},
                       printerTakingNothing),
                  "PATH", kFolder + "/bin"),
      withSetting({"TextOutputPrinterFileAFolder", "KVELTAR2", text("LPT1:", "plain.txt"),
                   "Device unavailable", p + "LPT1:: the printer file sub: Is a directory"},
                  "QZSUITE_PRINTER", "sub"),
      // Key files and logs.
      {"TextKeyLoadMissing", "KVELTAR2", textLoad("missing.key"), "File not found",
       p + "missing.key: " + kNoFile},
      {"TextKeyLoadFolder", "KVELTAR2", textLoad("sub"), "Bad file name", p + "sub: Is a directory"},
      {"TextKeyLoadNoKeyFile", "KVELTAR2", textLoad("bad.key"), "ERROR: Bad Key File ",
       p + "bad.key: not a key file"},
      {"TextKeyLoadCutShort", "KVELTAR2", textLoad("short.key"), "Input past end",
       p + "short.key: the file ends before its last key"},
      {"TextKeyLoadWithoutItsClosingLine", "KVELTAR2", textLoad("open.key"),
       "*** ERROR *** Reading Key File",
       p + "open.key: the file ends at its last key, without the closing line"},
      {"TextKeySaveFolder", "KVELTAR2", textSave("sub"), "Bad file name", p + "sub: Is a directory"},
      limited({"TextKeySaveOnAFullDisk", "KVELTAR2", text("out.txt", "small.txt", {"y", "k2.key"}),
               "Disk full",
               p + "k2.key: File too large"},
              200),
      {"TextLogOnAFullDevice", "KVELTAR2", textLog(kFull), "Disk full",
       p + kFull + ": No space left on device"},
      withModes({"TextLogInAReadOnlyFolder", "KVELTAR2", textLog("ro/my.log"), "Permission denied",
                 p + "ro/my.log: Permission denied"}),
      // The documentation file.
      inSuiteOfItsOwn({"TextHelpWithoutItsFile", "KVELTAR2", {"n", "n", "y"}, "File not found",
                       p + kSuite + "/KVELTAR2.DOC: " + kNoFile}),
  };
}

// Same layout as the text cases, but an empty input name here counts as a file not found, while an
// empty output name in the text program is a bad file name.
std::vector<NamedStop> binaryCases() {
  const std::string p = "KVELTAR1: ";
  // Shared by input and output, since this program takes a device for neither. The text program
  // does accept one as output, so its wording there is "a disk file or device".
  const std::string device = "a device, where a disk file is needed";
  return {
      {"BinaryInputMissing", "KVELTAR1", binary("out.bin", "missing.bin"), "File not found",
       p + "missing.bin: " + kNoFile},
      {"BinaryInputEmptyName", "KVELTAR1", binary("out.bin", ""), "File not found",
       p + "'': no name given"},
      {"BinaryInputConsole", "KVELTAR1", binary("out.bin", "CON:"), "Bad file name",
       p + "CON:: " + device},
      {"BinaryInputFolder", "KVELTAR1", binary("out.bin", "sub"), "Bad file name",
       p + "sub: Is a directory"},
      with({"BinaryInputPipe", "KVELTAR1", binary("out.bin", "pipe"), "Bad file name",
            p + "pipe: a pipe, where a disk file is needed"},
           pipeNamedPipe),
      {"BinaryOutputPrinter", "KVELTAR1", binary("LPT1:", "plain.bin"), "Bad file name",
       p + "LPT1:: " + device},
      {"BinaryOutputDevice", "KVELTAR1", binary("/dev/full", "plain.bin"), "Bad file name",
       p + "/dev/full: " + device},
      {"BinaryOutputFolder", "KVELTAR1", binary("sub", "plain.bin"), "Bad file name",
       p + "sub: Is a directory"},
      {"BinaryOutputNoFolder", "KVELTAR1", binary("nowhere/o.bin", "plain.bin"), "Path not found",
       p + "nowhere/o.bin: " + kNoFile},
      withModes({"BinaryOutputInAReadOnlyFolder", "KVELTAR1", binary("ro/new.bin", "plain.bin"),
                 "Permission denied", p + "ro/new.bin: Permission denied"}),
      // Written record by record, and in place secured whole before the first.
      limited({"BinaryOutputOnAFullDisk", "KVELTAR1", binary("new.bin", "plain.bin"), "Disk full",
               p + "new.bin: File too large"},
              1024),
      limited({"BinaryInPlaceOnAFullDisk", "KVELTAR1", binary("plain.bin", "plain.bin"),
               "Disk full", p + "plain.bin: File too large"},
              1024),
      // Between the most that encipher and the most that the block count holds.
      with({"BinaryTooLargeToEncipher", "KVELTAR1", binary("out.bin", "big.bin"), "Overflow",
            p + "big.bin: 4,194,000 bytes, more than the 4,193,792 that encipher"},
           sparse("big.bin", 4'194'000)),
      with({"BinaryTooLargeForTheCounts", "KVELTAR1", binary("out.bin", "photo.jpg"), "Overflow",
            p + "photo.jpg: 5,242,880 bytes, more than the 4,193,792 that encipher"},
           sparse("photo.jpg", 5'242'880)),
      {"BinaryKeyLoadNoKeyFile", "KVELTAR1", binaryLoad("bad.key"), "*** ERROR *** Bad Key File",
       p + "bad.key: not a key file"},
      withModes({"BinaryKeySaveReadOnly", "KVELTAR1", binarySave("locked.txt"), "Permission denied",
                 p + "locked.txt: Permission denied"}),
      {"BinaryLogOnAFullDevice", "KVELTAR1", binaryLog(kFull), "Disk full",
       p + kFull + ": No space left on device"},
      inSuiteOfItsOwn({"BinaryHelpWithoutItsFile", "KVELTAR1", {"n", "n", "c", "y"},
                       "File not found", p + kSuite + "/KVELTAR1.DOC: " + kNoFile}),
  };
}

// Several programs share this list. Where one program starts another, the prefix is the one that
// tried: when OBRANDO cannot start KVELTAR1, it is still running and reports the stop itself.
std::vector<NamedStop> smallProgramCases() {
  // For the erase cases alone; the entries for other programs spell out their own prefix.
  const std::string p = "SKALMOR: ";
  return {
      {"EraseMissing", "SKALMOR", erase("missing.txt"), "File not found",
       p + "missing.txt: " + kNoFile},
      {"EraseEmptyName", "SKALMOR", erase(""), "File not found", p + "'': no name given"},
      {"EraseThroughAFile", "SKALMOR", erase("plain.txt/x"), "File not found",
       p + "plain.txt/x: Not a directory"},
      with({"EraseSymbolicLink", "SKALMOR", erase("notes.lnk"), "Bad file name",
            p + "notes.lnk: a symbolic link is not erased"},
           link("notes.lnk", "plain.txt")),
      {"EraseFolder", "SKALMOR", erase("sub"), "Bad file name", p + "sub: a folder is not erased"},
      {"EraseDevice", "SKALMOR", erase("/dev/null"), "Bad file name",
       p + "/dev/null: a device is not erased"},
      with({"ErasePipe", "SKALMOR", erase("pipe"), "Bad file name", p + "pipe: a pipe is not erased"},
           pipeNamedPipe),
      withModes({"EraseReadOnly", "SKALMOR", erase("locked.txt"), "Permission denied",
                 p + "locked.txt: Permission denied"}),
      withModes({"EraseInAReadOnlyFolder", "SKALMOR", erase("ro/old.txt"), "Permission denied",
                 p + "ro/old.txt: its folder does not let the name be deleted: Permission denied"}),
      withModes(with({"EraseInAStickyFolderOfSomeoneElse", "SKALMOR", erase("shared/theirs.txt"),
                      "Permission denied",
                      p + "shared/theirs.txt: its folder does not let the name be deleted: in a "
                          "sticky folder, only the file's owner may delete it"},
                     stickyFolderOfSomeoneElse)),
      // The last record is written whole: 1500 bytes grow to 1536.
      limited({"EraseGrowingPastTheLimit", "SKALMOR", erase("plain.bin"), "Disk full",
               p + "plain.bin: File too large"},
              1500),
      with({"EraseTooLarge", "SKALMOR", erase("big.bin"), "Overflow",
            p + "big.bin: 5,000,000 bytes, more than the 4,194,176 that are erased"},
           sparse("big.bin", 5'000'000)),
      // The programs to start.
      inSuiteOfItsOwn({"EraseThenNoMenu", "SKALMOR", erase("plain.txt"), "File not found",
                       p + kSuite + "/OBRANDO: " + kNoFile}),
      inSuiteOfItsOwn({"MenuWithoutTheProgram", "OBRANDO", {"1"}, "File not found",
                       "OBRANDO: " + kSuite + "/KVELTAR1: " + kNoFile}),
      inSuiteOfItsOwn({"MenuProgramNotToBeRun", "OBRANDO", {"2"}, "Permission denied",
                       "OBRANDO: " + kSuite + "/KVELTAR2: Permission denied"},
                      [](const Folder&, const fs::path& suite) {
                        // The content does not matter, as the script is not run: the file only has
                        // to exist.
                        writeFile(suite / "KVELTAR2", "#!/bin/sh\n");
                        // With no execute bit for anyone, even a privileged user is refused, so
                        // this case does not need withModes.
                        fs::permissions(suite / "KVELTAR2",
                                        fs::perms::owner_read | fs::perms::owner_write);
                        return true;
                      }),
      inSuiteOfItsOwn({"MenuProgramAFolder", "OBRANDO", {"3"}, "Bad file name",
                       "OBRANDO: " + kSuite + "/FENDRIL: Is a directory"},
                      [](const Folder&, const fs::path& suite) {
                        // True when the folder was newly made, which it is in a suite folder that
                        // holds only the copied OBRANDO. A false here would skip the case instead
                        // of failing it.
                        return fs::create_directory(suite / "FENDRIL");
                      }),
      inSuiteOfItsOwn({"IndexThenNoMenu", "FENDRIL", {"N"}, "File not found",
                       "FENDRIL: " + kSuite + "/OBRANDO: " + kNoFile}),
      // The checked files.
      inSuiteOfItsOwn({"VerifierWithoutTheCheckedFile", "TRELVIK1", {"2"}, "File not found",
                       "TRELVIK1: " + kSuite + "/KVELTAR1.153: " + kNoFile}),
      inSuiteOfItsOwn({"VerifierCheckedFileAFolder", "TRELVIK1", {"1"}, "Bad file name",
                       "TRELVIK1: " + kSuite + "/KVELTAR1: Is a directory"},
                      [](const Folder&, const fs::path& suite) {
                        // KVELTAR1 is free as a folder name because the program copied for this
                        // case is TRELVIK1.
                        return fs::create_directory(suite / "KVELTAR1");
                      }),
      inSuiteOfItsOwn({"VerifierCheckedFileTooLarge", "TRELVIK1", {"4"}, "Overflow",
                       "TRELVIK1: " + kSuite +
                           "/KVELTAR2.153: 5,000,000 bytes, more than the 4,194,176 that are checked"},
                      sparse("KVELTAR2.153", 5'000'000, true)),
      inSuiteOfItsOwn({"VerifierWithoutTheSelfCheck", "TRELVIK1", {"5"}, "File not found",
                       "TRELVIK1: " + kSuite + "/TRELVIK2: " + kNoFile}),
      inSuiteOfItsOwn({"SelfCheckWithoutTheVerifier", "TRELVIK2", {}, "File not found",
                       "TRELVIK2: " + kSuite + "/TRELVIK1: " + kNoFile}),
  };
}

// The text sought must not be empty, since an empty one is found at every position and the loop
// would not end.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that itself contains the sought
  // text is not replaced again.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Googletest puts the instantiation's name in front, as in Text/NamedStops, so the plain tests
// further down can use the bare name without a clash.
class NamedStops : public ::testing::TestWithParam<NamedStop> {};

TEST_P(NamedStops, TheScreenAsEverAndTheFileNamedOnStandardError) {
  const NamedStop& c = GetParam();
  // Asked before anything is made, so a skipped case costs nothing.
  if (c.permissionsApply && !canApplyPermissions()) GTEST_SKIP() << "file modes do not bind here";
  Folder folder;
  prepare(folder);
  // Created for every case, used or not, so that it outlives the run of the program below.
  TempDir ownSuite;
  // Copied from the built suite before the setup runs, so that the setup can place files beside
  // it.
  if (c.ownSuite) fs::copy_file(fs::path(QZ_SUITE_DIR) / c.program, ownSuite / c.program);
  if (c.setup && !c.setup(folder, ownSuite.path())) GTEST_SKIP() << "cannot be made here";
  // Lives to the end of the test: closing the ends sooner would turn this into the case of a pipe
  // without a reader.
  std::optional<Pipe> held;
  if (c.heldPipe) held.emplace(folder, "pipe");
  // fs::canonical needs an existing path and throws otherwise, so the folder has to be there by
  // now.
  const std::string suite = fs::canonical(c.ownSuite ? ownSuite.path() : fs::path(QZ_SUITE_DIR));
  const std::string full = fullDevice(folder);
  const auto fill = [&](std::string text) {
    return replaced(replaced(replaced(text, kFull, full), kSuite, suite), kFolder, folder.path());
  };

  // Begins with the folder's usual settings; the lines below change only what the case asks for.
  Start start = folder.start(c.program);
  if (c.ownSuite) start.suiteDirectory = ownSuite.path();
  start.fileSizeLimit = c.sizeLimit;
  start.permissionsApply = c.permissionsApply;
  // Assignment replaces an existing entry. For PATH that matters: were the folder merely added,
  // the machine's own lp could be found and something might really be printed.
  for (const auto& [name, value] : c.environment) start.environment[name] = fill(value);
  std::vector<std::string> replies;
  for (const auto& reply : c.replies) replies.push_back(fill(reply));
  // The qualified name is needed, because the variable being declared is also called run and hides
  // the function from here on.
  const Outcome run = faults::run(start, replies);

  EXPECT_EQ(run.status, 1) << tail(run.screen);
  EXPECT_TRUE(endsWithStop(run.screen, c.screen)) << tail(run.screen);
  // Equality and not a search, so a missing line, a second line or a wrong name all fail.
  EXPECT_EQ(run.errors, fill(c.line) + "\n");
}

// Googletest accepts letters, digits and underscores in these names, and each must be unique
// within its list.
const auto kName = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Text, NamedStops, ::testing::ValuesIn(textCases()), kName);
INSTANTIATE_TEST_SUITE_P(Binary, NamedStops, ::testing::ValuesIn(binaryCases()), kName);
INSTANTIATE_TEST_SUITE_P(SmallPrograms, NamedStops, ::testing::ValuesIn(smallProgramCases()), kName);

// Stops that concern no file: the end of input at a question, and the
// keyboard as a key file (CON:), whose end is the end of input too.
TEST(NamedStops, NoLineForAStopThatConcernsNoFile) {
  // Has no field for standard error, since each of these cases expects it to be empty.
  struct Case {
    std::string program;
    std::vector<std::string> replies;
    std::string screen;
  };
  // Ends by giving CON: as the name of the key file, so whatever is typed next is read as key
  // data. With nothing more typed, the input ends there; with "garbage", that line is taken for
  // the header and the key file is bad.
  const std::vector<std::string> keysFromTheKeyboard = {"n", "n", "n", "n", "y", "CON:"};
  for (const Case& c : {Case{"KVELTAR2", {"n"}, "Input past end"},
                        Case{"KVELTAR1", binaryStart(), "Input past end"},
                        Case{"SKALMOR", {}, "Input past end"},
                        Case{"OBRANDO", {}, "Input past end"},
                        Case{"KVELTAR2", keysFromTheKeyboard, "Input past end"},
                        Case{"KVELTAR2", keysFromTheKeyboard + std::vector<std::string>{"garbage"},
                             "ERROR: Bad Key File "}}) {
    // Left empty, because no reply here names a file on disk.
    Folder folder;
    const Outcome run = folder.run(c.program, c.replies);
    EXPECT_EQ(run.status, 1) << c.program << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, c.screen)) << c.program << tail(run.screen);
    // A name was typed in the CON: cases too, yet no line is expected, as the keyboard is not a
    // file to be named.
    EXPECT_EQ(run.errors, "") << c.program;
  }
}

// A name that holds control characters (ESC starting a window title, BEL,
// a CR that would hide the line, the one-byte escape 0x9B) reaches neither
// the screen nor standard error as it is, wherever the name is shown: the
// echo of the reply, the confirmation of a saved or loaded file, the erase's
// lines, the stop's line. Each shows as the file header shows it.
TEST(NamedStops, ANamesControlCodesNeverReachTheTerminal) {
  const std::string name = "k\x1b]0;owned\a\r\x9b" "31m.key";
  const std::string shown = "k^[]0;owned^G^MM-^[31m.key";
  struct Case {
    std::string label;
    std::string program;
    std::vector<std::string> replies;
    std::vector<std::string> lines;  // on the screen
    std::string errors;
  };
  for (const Case& c : {
           Case{"KeySave", "KVELTAR2", textSave(name), {"*** Saved  25  Keys to " + shown + " Successfully"}, ""},
           Case{"Log", "KVELTAR2", textLog(name), {" *** Saved Stat Log file to " + shown + " ***"}, ""},
           Case{"KeyLoad", "KVELTAR1", binaryLoad("@existing"), {"*** Loaded  25  Keys from " + shown + " Successfully"},
                ""},
           Case{"Erase", "SKALMOR", erase("@existing"), {" bytes of file: " + shown, " File " + shown + " Zeroed"}, ""},
           Case{"Stop", "KVELTAR2", text("out.txt", name), {shown}, "KVELTAR2: '" + shown + "': " + kNoFile + "\n"},
       }) {
    Folder folder;
    folder.write("plain.txt", "a line\r\n");
    folder.write("plain.bin", std::string(600, 'b'));
    std::vector<std::string> replies = c.replies;
    for (auto& reply : replies) {
      if (reply == "@existing") {
        folder.write(name, joinLines(keyFileLines()));
        reply = name;
      }
    }
    const Outcome run = folder.run(c.program, replies);
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.screen.find(line), std::string::npos) << c.label << ": " << line << tail(run.screen);
    }
    EXPECT_EQ(run.errors, c.errors) << c.label;
    for (const std::string raw : {"\x1b]", "\a", "\r", "\x9b"}) {
      EXPECT_EQ(run.screen.find(raw), std::string::npos) << c.label;
      EXPECT_EQ(run.errors.find(raw), std::string::npos) << c.label;
    }
  }
}

// The new file is renamed over the name at the end of the run; a folder put
// in the name's place meanwhile makes the rename fail, and the name typed is
// the one named.
TEST(NamedStops, AFailedRenameNamesTheOutput) {
  // Run as a live session and not with all replies at once, since the folder has to appear between
  // the output question and the end of the run.
  Folder folder;
  Session session(folder.start("KVELTAR2"));
  for (const auto& reply : textStart()) session.reply(reply);
  for (const char* reply : {"out.txt", "CON:", "e"}) session.reply(reply);
  // By this prompt the output name has been accepted. A folder made sooner would be refused at the
  // question with the same message and the same reason, and the test would pass without any rename
  // being tried.
  ASSERT_TRUE(session.waitUntilShown("--> Terminate Console Input with use '//END'"))
      << tail(session.screen());
  // Renaming a file onto a folder fails with "Is a directory", the reason expected below.
  fs::create_directory(folder / "out.txt");
  folder.write("out.txt/inside", "keeps the folder from being replaced");
  // One line of text and then the end mark: the program finishes its output and comes to the
  // rename.
  session.reply("attack at dawn");
  session.reply("//END");
  EXPECT_EQ(session.finish(), 1) << tail(session.screen());
  EXPECT_TRUE(endsWithStop(session.screen(), "Bad file name")) << tail(session.screen());
  EXPECT_EQ(session.errors(), "KVELTAR2: out.txt: Is a directory\n");
}

// A stop whose message the screen could not take goes to standard error
// alone, as before: the screen is a file that reaches its size limit just
// where the message would go.
TEST(NamedStops, AStopWithoutAScreenIsSaidOnce) {
  // The typed input, the screen and standard error are kept in a second folder, so that the
  // program's own folder stays empty.
  Folder folder;
  TempDir harness;
  // Starts the program by hand, since a file size limit acts on regular files and not on a
  // terminal, so the screen has to be a file. Returns the exit status, or killedBy's value for a
  // signal.
  const auto runOnFile = [&](const fs::path& screen, std::optional<rlim_t> limit) {
    std::string typed;
    for (const auto& reply : text("out.txt", "missing.txt")) typed += reply + "\n";
    writeFile(harness / "typed", typed);
    const std::string path = std::string(QZ_SUITE_DIR) + "/KVELTAR2";
    // The strings must stay unchanged while envp points into them, so the list is complete before
    // the first pointer is taken.
    std::vector<std::string> env = testing::mergedEnvironment({});
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    // execve finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    // A string of its own, because execve wants pointers to writable characters.
    std::string arg0 = "KVELTAR2";
    char* argv[] = {arg0.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      // Opened before the change of folder and before the size limit. Both output files are
      // truncated, so the second run does not see the errors of the first.
      const int in = ::open((harness / "typed").c_str(), O_RDONLY);
      const int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((harness / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit leaves the child at once, without running the test program's exit handlers or
      // flushing its buffers a second time. 126 and 127 differ from the expected 1, so a failed
      // start is not taken for the program's stop.
      if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
          ::dup2(err, 2) < 0 || ::chdir(folder.path().c_str()) != 0) {
        ::_exit(126);
      }
      ::signal(SIGXFSZ, SIG_DFL);
      // Set in the child, so the test itself is not limited. SIGXFSZ has its default action at
      // this point, which kills: the program must deal with the signal itself, or the result is
      // not 1. The limit also holds for the errors file, but that starts empty and has room for
      // the short message.
      if (limit) {
        const rlimit l{*limit, *limit};
        if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(126);
      }
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    // Read only after waitpid has returned, when the program has ended and its files are complete.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : killedBy(WTERMSIG(status));
  };

  // The first run, without a limit, measures the full screen. It also shows that the same stop
  // gives its named line when the screen takes the message.
  ASSERT_EQ(runOnFile(harness / "complete", std::nullopt), 1);
  const std::string complete = readFile(harness / "complete");
  ASSERT_TRUE(complete.ends_with("\nFile not found\n")) << tail(complete);
  EXPECT_EQ(readFile(harness / "errors"), "KVELTAR2: missing.txt: " + kNoFile + "\n");

  // The message with its line end is 15 bytes, so a full screen of, say, 1000 bytes gives a limit
  // of 985: everything before the message fits, and its first byte does not.
  const auto limit = complete.size() - std::string("File not found\n").size();
  EXPECT_EQ(runOnFile(harness / "screen", limit), 1);
  // Shows that both runs drew the same screen and that the limit fell exactly before the message,
  // without which the next check would prove little.
  EXPECT_EQ(readFile(harness / "screen"), complete.substr(0, limit));
  // The message alone, without "KVELTAR2: missing.txt: ..." after it: standard error has already
  // taken the stop.
  EXPECT_EQ(readFile(harness / "errors"), "File not found\n");
}

}  // namespace
}  // namespace qz::faults
