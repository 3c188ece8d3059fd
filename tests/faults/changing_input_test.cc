// Inputs that change while a run has them open: a file that grows or
// shrinks between the reply that names it and the end of the run. A named
// pipe is refused by every program (see not_regular_test.cc).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "faults/replies.h"

namespace qz::faults {
namespace {

// Asked after the output and input names, so a change made at this prompt falls between naming a
// file and working through it.
constexpr std::string_view kDirection = "Encode or Decode (E or D) ? ";

// The old content is read completely before the write begins, so rewriting the file under the same
// name loses nothing.
void append(const Folder& folder, const std::string& name, const std::string& bytes) {
  folder.write(name, folder.read(name) + bytes);
}

void shrink(const Folder& folder, const std::string& name, std::size_t size) {
  fs::resize_file(folder / name, size);
}

// Runs until the direction question, lets the test change the files, then
// answers the rest.
template <typename Change>
Outcome changeBeforeDirection(const Folder& folder, const std::string& program,
                              const std::vector<std::string>& replies, Change change) {
  Session session(folder.start(program));
  auto it = replies.begin();
  for (; it != replies.end() && *it != "e" && *it != "d"; ++it) session.reply(*it);
  EXPECT_TRUE(session.waitFor(kDirection)) << tail(session.screen());
  change();
  for (; it != replies.end(); ++it) session.reply(*it);
  Outcome result;
  result.status = session.finish();
  result.screen = session.screen();
  result.errors = session.errors();
  return result;
}

// Deciphers into dec.txt with the keys of textStart(), so the result matches the plain text if the
// input was enciphered with the same keys. The two "n" replies decline the key file and the log.
std::string decodeText(const Folder& folder, const std::string& enciphered) {
  const Outcome run = folder.run(
      "KVELTAR2", textStart() + std::vector<std::string>{"dec.txt", enciphered, "d", "n", "n"});
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  return folder.read("dec.txt");
}

// The result has whole records, so callers compare it with plain data cut or padded to 1536 bytes,
// not with the original length.
std::string decodeBinary(const Folder& folder, const std::string& enciphered) {
  const Outcome run = folder.run(
      "KVELTAR1", binaryStart() + std::vector<std::string>{"dec.bin", enciphered, "d", "n", "n"});
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  return folder.read("dec.bin");
}

// 31 is odd, so the values repeat after 256 bytes. The salt shifts them: salt 3 starts 3, 34, 65
// and salt 9 starts 9, 40, 71, which tells old data from appended data.
std::string bytesOf(std::size_t size, int salt) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 31 + static_cast<std::size_t>(salt));
  return bytes;
}

const std::string kLines = "first line\r\nsecond line\r\n";
const std::string kMore = "third line\r\nfourth line\r\n";

TEST(FaultChangingInput, TextInputThatGrowsIsReadToItsNewEnd) {
  Folder folder;
  folder.write("plain.txt", kLines);
  const Snapshot before = folder.shot();
  const Outcome run = changeBeforeDirection(folder, "KVELTAR2", text("out.txt", "plain.txt"),
                                            [&] { append(folder, "plain.txt", kMore); });
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  // An empty set means that no file besides the listed ones changed.
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"out.txt", "plain.txt"}),
            std::set<std::string>{});
  // The appended lines come back as well, so the text program reads to the end of the file as it
  // finds it and not to a size noted earlier.
  EXPECT_EQ(decodeText(folder, "out.txt"), kLines + kMore);
}

TEST(FaultChangingInput, TextInputEmptiedGivesTheHeaderAlone) {
  Folder folder;
  folder.write("plain.txt", kLines);
  const Outcome run = changeBeforeDirection(folder, "KVELTAR2", text("out.txt", "plain.txt"),
                                            [&] { shrink(folder, "plain.txt", 0); });
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  // Empty input is no error when enciphering: the header is still written, with no lines after it.
  EXPECT_EQ(folder.read("out.txt"), "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\n");
}

// Deciphering must read a header line first, so here an empty file is an error, unlike when
// enciphering. The output may exist by then and is therefore allowed to change.
TEST(FaultChangingInput, EncipheredInputEmptiedBeforeItsHeaderIsReadStops) {
  Folder folder;
  folder.write("enc.txt", "V1.53 KVELTAR2 ENCODED 12-22-2026 10:30:00\r\nabc\r\n");
  const Snapshot before = folder.shot();
  const Outcome run = changeBeforeDirection(
      folder, "KVELTAR2",
      textStart() + std::vector<std::string>{"dec.txt", "enc.txt", "d", "n", "n"},
      [&] { shrink(folder, "enc.txt", 0); });
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWithStop(run.screen, "Input past end")) << tail(run.screen);
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"dec.txt", "enc.txt"}), std::set<std::string>{});
}

// The record loop takes the input's length when the input is opened.
// The record count is taken when the input is opened; the records are read
// as they are when their turn comes.
TEST(FaultChangingInput, BinaryInputThatGrowsIsReadForItsOpeningRecords) {
  Folder folder;
  const std::string plain = bytesOf(1500, 3);
  const std::string more = bytesOf(2000, 9);
  folder.write("plain.bin", plain);
  const Snapshot before = folder.shot();
  const Outcome run = changeBeforeDirection(folder, "KVELTAR1", binary("out.bin", "plain.bin"),
                                            [&] { append(folder, "plain.bin", more); });
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"out.bin", "plain.bin"}),
            std::set<std::string>{});
  // 1500 bytes round up to 1536 in whole records, and the 2000 appended bytes add no further
  // record.
  EXPECT_EQ(fs::file_size(folder / "out.bin"), 1536u);
  // The last record was partly empty when the input was opened. It is read after the change, so
  // its final 36 bytes are the first 36 of the appended data.
  EXPECT_TRUE(sameBytes(decodeBinary(folder, "out.bin"), (plain + more).substr(0, 1536)));
}

TEST(FaultChangingInput, BinaryInputThatShrinksReadsZerosPastItsNewEnd) {
  Folder folder;
  const std::string plain = bytesOf(1500, 3);
  folder.write("plain.bin", plain);
  const Outcome run = changeBeforeDirection(folder, "KVELTAR1", binary("out.bin", "plain.bin"),
                                            [&] { shrink(folder, "plain.bin", 100); });
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  // The first 100 bytes survive and the other 1436 read as zeros, because the record count still
  // dates from the opening.
  std::string expected = plain.substr(0, 100);
  expected.resize(1536, '\0');
  EXPECT_TRUE(sameBytes(decodeBinary(folder, "out.bin"), expected));
}

// In place, a file that another program makes longer or shorter after it
// was named is refused before any record changes: the file is as that
// program left it, and standard error says why.
TEST(FaultChangingInput, InPlaceFileThatChangesSizeIsLeftAsItIs) {
  struct Case {
    std::string label;
    std::function<void(const Folder&)> change;
  };
  const std::string plain = bytesOf(1500, 3);
  const std::string more = bytesOf(2000, 9);
  for (const Case& c : {Case{"grown", [&](const Folder& f) { append(f, "plain.bin", more); }},
                        Case{"shrunk", [&](const Folder& f) { shrink(f, "plain.bin", 100); }}}) {
    Folder folder;
    folder.write("plain.bin", plain);
    std::string changed;
    const Outcome run = changeBeforeDirection(folder, "KVELTAR1", binary("plain.bin", "plain.bin"), [&] {
      c.change(folder);
      changed = folder.read("plain.bin");
    });
    EXPECT_EQ(run.status, 1) << c.label << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, "Device I/O error")) << c.label << tail(run.screen);
    EXPECT_EQ(run.errors,
              "KVELTAR1: plain.bin: its size changed after it was named: another program is writing "
              "to it; nothing was enciphered\n")
        << c.label;
    EXPECT_TRUE(sameBytes(folder.read("plain.bin"), changed)) << c.label;
  }
}

// Record files are regular files only: a pipe is refused once it opens.
TEST(FaultChangingInput, BinaryInputFromANamedPipeIsRefused) {
  Folder folder;
  Pipe pipe(folder, "pipe.bin");
  const Snapshot before = folder.shot();
  const Outcome run = folder.run("KVELTAR1", binary("out.bin", "pipe.bin"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWithStop(run.screen, "Bad file name")) << tail(run.screen);
  // The output is named before the input, so it may already have been created when the pipe is
  // refused.
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"out.bin"}), std::set<std::string>{});
}

TEST(FaultChangingInput, ErasingANamedPipeIsRefused) {
  Folder folder;
  // A pipe with no process at either end, so the refusal must not depend on anyone reading or
  // writing.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  const Snapshot before = folder.shot();
  const Outcome run = folder.run("SKALMOR", erase("pipe"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWithStop(run.screen, "Bad file name")) << tail(run.screen);
  EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{});
}

// The existence test does not wait for a writer of a pipe.
TEST(FaultChangingInput, BinaryInputFromAPipeWithoutWriterIsRefusedAtOnce) {
  Folder folder;
  // A plain blocking open of a pipe for reading waits until some process opens it for writing.
  // None does here, so a program that opened it that way would hang instead of stopping.
  ASSERT_EQ(::mkfifo((folder / "pipe.bin").c_str(), 0644), 0);
  Start start = folder.start("KVELTAR1");
  start.silenceSeconds = 10;
  const Outcome run = faults::run(start, binary("out.bin", "pipe.bin"));
  EXPECT_EQ(run.status, 1) << tail(run.screen);
  EXPECT_TRUE(endsWithStop(run.screen, "Bad file name")) << tail(run.screen);
}

}  // namespace
}  // namespace qz::faults
