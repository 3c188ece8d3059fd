// Key files: the saved text line for line, its permissions, loading in both
// programs, the bare form of numbers only, the largest file, and every bad
// file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "keydialogue/key_file.h"
#include "keydialogue/key_fixture.h"
#include "run/error_stop.h"
#include "support/process_probes.h"
#include "support/sample_keys.h"

namespace qz::keytest {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::sampleKeys;
using testing::writeFile;

// Compares the address of the key table, so a Program counts as binary only when it points to
// kBinaryKeys itself.
bool isBinary(const Program& p) { return p.keys == &kBinaryKeys; }

// Ends every line, the last one included, so {"a", "b"} becomes a, CR LF, b, CR LF, and an empty
// list gives an empty text.
std::string crlf(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\r\n";
  return out;
}

// The file text of the sample key set of sizes nB and nC, written out from
// the format: A, the seeds of B, the seeds of C, each as " N " (its widest
// and narrowest seeds as they must read).
std::string expectedFile(const Program& p, int nB, int nC) {
  // The same call that the tests use to fill the key set, so the expected text and the saved keys
  // come from equal values.
  const KeySet k = sampleKeys(0, nB, nC);
  std::vector<std::string> ls = {
      isBinary(p) ? "* HDR KVELTAR1 saved KEYS " : "* HDR KVELTAR2 saved KEYS ",
      "1," + std::to_string(nB) + "," + std::to_string(nC), " " + std::to_string(k.a) + " "};
  // b[1] is written as a literal, 2^31 - 1, and not taken from the key set. A change in the sample
  // values or in how numbers are formatted then shows up here instead of changing both sides
  // alike.
  for (int j = 1; j <= nB; ++j) ls.push_back(j == 1 ? " 2147483647 " : " " + std::to_string(k.b[j]) + " ");
  for (int j = 1; j <= nC; ++j) {
    // Literals again: c[2] is 2^40 - 1 and c[3] is 0. A zero seed is valid in B or C and must be
    // written as a digit, whereas a zero A is refused on loading.
    ls.push_back(j == 2 ? " 1099511627775 " : j == 3 ? " 0 " : " " + std::to_string(k.c[j]) + " ");
  }
  // The trailers differ in a capital letter and in the version and program name, which only the
  // text program adds. The time is constant, so the fixture's clock has to stand at it.
  ls.push_back(isBinary(p) ? "* Keys Computed on 12-22-2026 10:30:00"
                           : "* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2");
  return crlf(ls);
}

std::string savePrompt(const Program& p) {
  return isBinary(p) ? "Enter the fully qualified Output Key File Name: ? "
                     : "Enter the Fully Qualified Output Key File Name: ? ";
}
// The text program writes "Key FILE name" here but "Key File Name" when saving, so the two prompts
// cannot be built from one pattern.
std::string loadPrompt(const Program& p) {
  return isBinary(p) ? "Enter the fully qualified Input Key File Name: ? "
                     : "Enter the Fully Qualified Input Key FILE name: ? ";
}

// lineCount is nB + nC + 4, for the header, count line, A and trailer: 7 + 17 + 4 = 28 and 11 + 47
// + 4 = 62. count keeps the blanks that surround the number on the screen.
struct SaveCase {
  const Program* program;
  int nB, nC;
  std::size_t lineCount;
  const char* count;  // nB + nC + 1 as shown
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.program->name << " " << c.nB << "," << c.nC;
}

class KeyFileSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(KeyFileSave, TextLineForLine) {
  const SaveCase& c = GetParam();
  KeyFixture f(*c.program);
  f.material.keys = sampleKeys(0, c.nB, c.nC);
  // The file name, then the empty reply that ends the pause.
  f.replies({"KEYS.DAT", ""});
  f.entry.saveKeyFile();

  const std::string text = readFile(f.t.path("KEYS.DAT"));
  EXPECT_EQ(text, expectedFile(*c.program, c.nB, c.nC));
  // Every line ends in carriage return and line feed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(c.lineCount));
  // Together with the count of line feeds this separates a wrong line ending from a wrong value
  // when the comparison of the whole text fails.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<long>(c.lineCount));
  EXPECT_EQ(f.screen(), savePrompt(*c.program) + "KEYS.DAT\n*** Saved " + c.count +
                            " Keys to KEYS.DAT Successfully\n" + kPauseScreen);
}

INSTANTIATE_TEST_SUITE_P(Files, KeyFileSave,
                         ::testing::Values(SaveCase{&kText, 7, 17, 28, " 25 "},
                                           SaveCase{&kText, 11, 47, 62, " 59 "},
                                           SaveCase{&kBinary, 7, 17, 28, " 25 "},
                                           SaveCase{&kBinary, 11, 47, 62, " 59 "}),
                         [](const auto& info) {
                           // GoogleTest needs unique names of letters, digits and underscores; nB
                           // is enough here because each program has one case for 7 and one for
                           // 11.
                           return std::string(info.param.program->name) + "_" +
                                  std::to_string(info.param.nB);
                         });

TEST(KeyFileSave, OwnerOnlyAlsoWhenReplacingAFile) {
  KeyFixture f;
  f.material.keys = sampleKeys(0, 7, 17);
  // Much longer than a key file of 28 lines, so old bytes left behind the new text would make the
  // last comparison fail.
  writeFile(f.t.path("OLD.KEY"), std::string(5000, 'x'));
  // Set explicitly because the mode of a newly written file depends on the umask. Group and others
  // can read the file before the save, and must not be able to afterwards.
  ASSERT_EQ(::chmod(f.t.path("OLD.KEY").c_str(), 0644), 0);
  // Two replies for each of the two saves: a new name first, then the name of the existing file.
  f.replies({"NEW.KEY", "", "OLD.KEY", ""});
  f.entry.saveKeyFile();
  f.entry.saveKeyFile();
  EXPECT_EQ(modeOf(f.t.path("NEW.KEY")), 0600u);
  EXPECT_EQ(modeOf(f.t.path("OLD.KEY")), 0600u);
  EXPECT_EQ(readFile(f.t.path("OLD.KEY")), expectedFile(kText, 7, 17));
}

const std::string kRollWarning =
    " *** WARNING: this replaces the key file that this run started from;\n"
    "     files enciphered or deciphered in this run need those keys again.\n";

// Saving over the key file the run loaded (rolling it forward) is meant: it
// is done, after a warning that the keys it held are needed for this run's
// files.
TEST(KeyFileSave, OverTheLoadedKeyFileWarnsThenSaves) {
  // warned is true for each name that leads to START.KEY, however it is spelled. It also tells
  // whether START.KEY must hold the new keys after the save.
  struct Case {
    std::string name;
    bool warned;
  };
  for (const Case& c : {Case{"START.KEY", true}, Case{"./START.KEY", true},
                        Case{"LINK.KEY", true}, Case{"OTHER.KEY", false},
                        Case{"CON:", false}, Case{"LPT1:", false}}) {
    KeyFixture f;
    writeFile(f.t.path("START.KEY"), expectedFile(kText, 7, 17));
    // The target is relative, so it is resolved from the directory of the link, which is also
    // where START.KEY lies.
    std::filesystem::create_symlink("START.KEY", f.t.dir / "LINK.KEY");
    f.replies({"START.KEY", ""});
    f.entry.loadKeyFile();
    // The value marks the save: 999 can be in START.KEY only if this save wrote there.
    f.material.keys.a = 999;  // advanced by the run
    // The screen text keeps growing, so what the load showed is cut off here before the save is
    // checked.
    const std::size_t before = f.screen().size();
    f.replies({c.name, ""});
    f.entry.saveKeyFile();
    const std::string shown = f.screen().substr(before);
    const std::string asked = savePrompt(kText) + c.name + "\n";
    // Compares two truth values, so a warning that is missing and a warning that is not due both
    // fail.
    EXPECT_EQ(shown.starts_with(asked + kRollWarning), c.warned) << c.name << "\n" << shown;
    EXPECT_NE(shown.find("*** Saved  25  Keys to " + c.name + " Successfully\n"),
              std::string::npos)
        << shown;
    const std::string saved = readFile(f.t.path("START.KEY"));
    // The pattern spans the count line and A. For OTHER.KEY and the two devices it must be absent,
    // which shows that the file loaded at the start was left as it was.
    EXPECT_EQ(saved.find("1,7,17\r\n 999 \r\n") != std::string::npos, c.warned) << c.name;
  }
}

// A key file never replaces the run's input or output (also under another
// name): the name is refused and asked again.
TEST(KeyFileSave, TheRunsInputAndOutputAreAskedAgain) {
  for (const std::string name : {"IN.TXT", "OUT.TXT", "LINK.TXT"}) {
    KeyFixture f;
    writeFile(f.t.path("IN.TXT"), "input");
    writeFile(f.t.path("OUT.TXT"), "output");
    // A second name for the output file; the refusal has to go by the file that is reached, not by
    // the text typed.
    std::filesystem::create_symlink("OUT.TXT", f.t.dir / "LINK.TXT");
    // Both files are written before this, so that they exist when they are identified.
    f.entry.runFiles.input = f.t.files.identify("IN.TXT");
    f.entry.runFiles.output = f.t.files.identify("OUT.TXT");
    f.material.keys = sampleKeys(0, 7, 17);
    // The refused name, an empty reply that repeats it, a usable name, and the reply to the pause.
    f.replies({name, "", "NEW.KEY", ""});
    f.entry.saveKeyFile();
    // An empty reply keeps the name, which is refused again.
    const std::string refused = " *** That is this run's Input or Output file: enter another name\n";
    EXPECT_EQ(f.screen(), savePrompt(kText) + name + "\n" + refused + savePrompt(kText) + "\n" +
                              refused + savePrompt(kText) +
                              "NEW.KEY\n*** Saved  25  Keys to NEW.KEY Successfully\n" +
                              kPauseScreen);
    // A refusal that came only after the file had been opened for writing would leave it empty,
    // and these two checks would notice.
    EXPECT_EQ(readFile(f.t.path("IN.TXT")), "input");
    EXPECT_EQ(readFile(f.t.path("OUT.TXT")), "output");
    EXPECT_EQ(readFile(f.t.path("NEW.KEY")), expectedFile(kText, 7, 17));
  }
}

// What a load did: loaded, stopped with a condition (ErrorStop, which main
// shows and exits 1), or ended after its own message (ProgramEnd).
struct LoadResult {
  // Loaded leaves condition empty and status 0. Stop fills condition with the text of the error,
  // while End has only a status, since its message is already on the screen.
  enum Kind { Loaded, Stop, End } kind;
  std::string condition;
  int status = 0;
};

// Queues the name and a reply for the pause. When the load fails, the second reply stays unused,
// so callers that expect a failure do not check that the script is done.
LoadResult load(KeyFixture& f, const std::string& name) {
  f.replies({name, ""});
  try {
    f.entry.loadKeyFile();
    return {LoadResult::Loaded, "", 0};
  } catch (const ErrorStop& e) {
    // The status is not taken from the exception: kExitError is filled in, and the tests of
    // refused files then compare it with 1.
    return {LoadResult::Stop, e.what(), kExitError};
  } catch (const ProgramEnd& e) {
    return {LoadResult::End, "", e.status()};
  }
}

struct RoundTrip {
  const Program* writer;
  const Program* reader;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.writer->name << " to " << c.reader->name;
}

// Runs every pairing of writer and reader, because the two programs write different headers and
// trailers and each must accept the other's.
class KeyFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(KeyFileRoundTrip, SaveThenLoad) {
  const RoundTrip& c = GetParam();
  KeyFixture writer(*c.writer);
  writer.material.keys = sampleKeys(0, 11, 47);
  writer.replies({"ROUND.KEY", ""});
  writer.entry.saveKeyFile();

  KeyFixture reader(*c.reader);
  // The two fixtures do not share the file, so its bytes are copied to the reader's path under the
  // same name.
  writeFile(reader.t.path("ROUND.KEY"), readFile(writer.t.path("ROUND.KEY")));
  ASSERT_EQ(load(reader, "ROUND.KEY").kind, LoadResult::Loaded);
  // The sizes 11 and 47 differ from the 7 and 17 of the bare form, so the counts have to come from
  // the file's count line.
  expectSameKeys(reader.material.keys, sampleKeys(0, 11, 47));
  EXPECT_EQ(reader.screen(), loadPrompt(*c.reader) +
                                 "ROUND.KEY\n*** Loaded  59  Keys from ROUND.KEY Successfully\n" +
                                 kPauseScreen);
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyFileRoundTrip,
                         ::testing::Values(RoundTrip{&kText, &kText}, RoundTrip{&kBinary, &kText},
                                           RoundTrip{&kText, &kBinary},
                                           RoundTrip{&kBinary, &kBinary}),
                         [](const auto& info) {
                           return std::string(info.param.writer->name) + "_to_" +
                                  info.param.reader->name;
                         });

// numberLines(3, 10) gives " 10 ", " 11 " and " 12 ", with the blanks that a saved seed has around
// it.
std::vector<std::string> numberLines(int count, int first) {
  std::vector<std::string> ls;
  for (int i = 0; i < count; ++i) ls.push_back(" " + std::to_string(first + i) + " ");
  return ls;
}

// Joins line lists in order. The left list is taken by value and extended, so the caller's own
// list stays unchanged. A braced list cannot be an operand of +, which is why the callers spell
// out the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(KeyFileLoad, BareNumbersWithOneMoreLine) {
  KeyFixture f;
  // Without a header the sizes are fixed at 7 and 17, so 1 + 7 + 17 = 25 numbers are read. The
  // line after them is required: the same numbers without it are refused among the bad files
  // below.
  writeFile(f.t.path("BARE.KEY"), crlf(numberLines(25, 1) + std::vector<std::string>{"end"}));
  ASSERT_EQ(load(f, "BARE.KEY").kind, LoadResult::Loaded);
  const KeySet& k = f.material.keys;
  EXPECT_EQ(k.nB, 7);
  EXPECT_EQ(k.nC, 17);
  EXPECT_EQ(k.a, 1u);
  EXPECT_EQ(groupB(k), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(k.c[1], 9u);
  EXPECT_EQ(k.c[17], 25u);
  EXPECT_NE(f.screen().find("*** Loaded  25  Keys from BARE.KEY Successfully\n"),
            std::string::npos);
}

TEST(KeyFileLoad, NegativeAndFractionalSeedsMadeWholeAndNonNegative) {
  KeyFixture f;
  // The fraction is cut, not rounded, and the sign dropped: -12.7 gives 12, -3.99 gives 3 and 8.5
  // gives 8. These three and the 22 numbers added next make 25 values.
  std::vector<std::string> ls = {"* any header", "1,7,17", "-12.7", "-3.99", "8.5"};
  ls = ls + numberLines(22, 10) + std::vector<std::string>{"* trailer"};
  writeFile(f.t.path("NEG.KEY"), crlf(ls));
  ASSERT_EQ(load(f, "NEG.KEY").kind, LoadResult::Loaded);
  EXPECT_EQ(f.material.keys.a, 12u);
  EXPECT_EQ(f.material.keys.b[1], 3u);
  EXPECT_EQ(f.material.keys.b[2], 8u);

  KeyFixture bare;
  // A minus sign at the start must still be recognised as the bare form. The list has 26 numbers,
  // so the last one serves as the extra line after the 25 values.
  writeFile(bare.t.path("BARE.KEY"), crlf(std::vector<std::string>{"-12.7"} + numberLines(25, 1)));
  ASSERT_EQ(load(bare, "BARE.KEY").kind, LoadResult::Loaded);
  EXPECT_EQ(bare.material.keys.a, 12u);
}

TEST(KeyFileLoad, LargestCountsLoad) {
  KeyFixture f;
  // 1 + 37 + 99 = 137 values. A takes the number 1, so b[37] is 38 and c[99] is 137.
  writeFile(f.t.path("BIG.KEY"), crlf(std::vector<std::string>{"*", "1,37,99"} +
                                      numberLines(137, 1) + std::vector<std::string>{"*"}));
  ASSERT_EQ(load(f, "BIG.KEY").kind, LoadResult::Loaded);
  EXPECT_EQ(f.material.keys.nB, 37);
  EXPECT_EQ(f.material.keys.nC, 99);
  EXPECT_EQ(f.material.keys.b[37], 38u);
  EXPECT_EQ(f.material.keys.c[99], 137u);
  EXPECT_NE(f.screen().find("*** Loaded  137  Keys from BIG.KEY Successfully\n"),
            std::string::npos);
}

// Blank lines between the values are skipped, as many as a key file has
// room for.
TEST(KeyFileLoad, BlankLinesBetweenValuesAreSkipped) {
  KeyFixture f;
  // The first value stands before the blank lines and the other 24, from 2 to 25, after them. A
  // blank line read as a value would shift the keys, and c[17] would no longer be 25.
  std::vector<std::string> ls = {"-9"};
  for (int i = 0; i < 1500; ++i) ls.push_back("");
  ls = ls + numberLines(24, 2) + std::vector<std::string>{"end"};
  writeFile(f.t.path("PADDED.KEY"), crlf(ls));
  ASSERT_EQ(load(f, "PADDED.KEY").kind, LoadResult::Loaded);
  EXPECT_EQ(f.material.keys.a, 9u);
  EXPECT_EQ(f.material.keys.c[17], 25u);
}

// A line as long as a line read from a file can be: the text, then blanks.
std::string longest(const std::string& text) { return text + std::string(255 - text.size(), ' '); }

// The most lines that the format has, each of 255 characters: header, count
// line, A, 37 seeds of B, 99 of C, trailer.
std::string largestFile() {
  std::vector<std::string> ls = {longest("* HDR KVELTAR2 saved KEYS"), longest("1,37,99")};
  for (int i = 1; i <= 137; ++i) ls.push_back(longest(" " + std::to_string(1000000 + i)));
  ls.push_back(longest("* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2"));
  return crlf(ls);
}

// A file the load takes, made exactly `size` bytes long by blanks after its
// trailer, which is never read.
std::string paddedTo(std::uint64_t size) {
  const std::string file = crlf(std::vector<std::string>{"*", "1,7,17"} + numberLines(25, 1) +
                                std::vector<std::string>{"*"});
  return file + std::string(size - file.size(), ' ');
}

TEST(KeyFileLoad, TheLargestFileOfTheFormatLoads) {
  const std::string file = largestFile();
  // Guards the helper itself: 2 + 137 + 1 = 140 lines, each of 255 characters and CR LF.
  ASSERT_EQ(file.size(), 140u * 257u);  // 35,980 bytes
  for (const Program* p : {&kText, &kBinary}) {
    KeyFixture f(*p);
    writeFile(f.t.path("BIG.KEY"), file);
    ASSERT_EQ(load(f, "BIG.KEY").kind, LoadResult::Loaded) << p->name << "\n" << f.screen();
    EXPECT_EQ(f.material.keys.nB, 37);
    EXPECT_EQ(f.material.keys.nC, 99);
    EXPECT_EQ(f.material.keys.a, 1000001u);
    EXPECT_EQ(f.material.keys.c[99], 1000137u);
  }
}

// Up to the size that no key file reaches, a file is read as any other.
TEST(KeyFileLoad, AFileAsLargeAsAllowedLoads) {
  KeyFixture f;
  // The limit itself is still allowed; one byte more is refused in the LargerThanAnyKeyFile cases,
  // so the two tests together fix the boundary.
  writeFile(f.t.path("PADDED.KEY"), paddedTo(kLargestKeyFile));
  ASSERT_EQ(load(f, "PADDED.KEY").kind, LoadResult::Loaded) << f.screen();
  EXPECT_EQ(f.material.keys.c[17], 25u);
}

// A text input that fails the test when it is read at all.
class UnreadableHugeFile final : public TextInput {
 public:
  // ADD_FAILURE records the failure and carries on, so the method still has to answer; true lets a
  // reader that loops until the end stop.
  bool atEnd() override {
    ADD_FAILURE() << "read";
    return true;
  }
  std::string readLine() override {
    ADD_FAILURE() << "read";
    // Throwing ends a reader that never asks atEnd, which could otherwise go on reading for ever.
    throw ErrorStop(msg::kInputPastEnd);
  }
  // 2^40 bytes, reported without any file behind it.
  std::optional<std::uint64_t> size() const override { return std::uint64_t{1} << 40; }
  void close() override {}
};

// A file larger than any key file is bad before anything of it is read: a
// terabyte of NULs (a sparse file) would take hours.
TEST(KeyFileLoad, ATerabyteIsBadUnread) {
  UnreadableHugeFile huge;
  KeySet keys = sampleKeys(0, 7, 17);
  // Calls the parser directly, where any read is noticed at once. The loop below then takes the
  // same size through the dialogue with a file on disk.
  EXPECT_EQ(parseKeyFile(huge, kTextKeys, keys), KeyFileStatus::BadKeyFile);
  expectSameKeys(keys, sampleKeys(0, 7, 17));

  for (const Program* p : {&kText, &kBinary}) {
    KeyFixture f(*p);
    writeFile(f.t.path("HUGE.KEY"), "");
    // Extends the empty file to 2^40 bytes without writing any data, so on a file system with
    // sparse files it takes almost no space.
    ASSERT_EQ(::truncate(f.t.path("HUGE.KEY").c_str(), std::int64_t{1} << 40), 0);
    f.material.keys = sampleKeys(0, 7, 17);
    const LoadResult r = load(f, "HUGE.KEY");
    ASSERT_EQ(r.kind, LoadResult::End) << r.condition;
    EXPECT_EQ(r.status, 1);
    // The message is the last thing on the screen: the program ends there without a pause.
    EXPECT_EQ(f.screen(), loadPrompt(*p) + "HUGE.KEY\n" + std::string(p->keys->badKeyFile) + "\n");
    expectSameKeys(f.material.keys, sampleKeys(0, 7, 17));
  }
}

// Seeds of up to 16 digits load exactly, past what a double holds, and are
// saved back digit for digit.
TEST(KeyFileLoad, SixteenDigitSeedsAreExact) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  // A double would turn 2^53 + 1 into 9007199254740992, so that case fails if a seed passes
  // through one. The others cover leading zeros, a fraction, an exponent and a sign, none of which
  // may cost a digit of the whole part.
  const std::vector<Case> cases = {
      {" 9999999999999999 ", 9999999999999999u},
      {" 9007199254740993 ", 9007199254740993u},  // 2^53 + 1
      {"1234567890123457", 1234567890123457u},
      {" 0000000000000000000042 ", 42u},           // leading zeros are no digits of the value
      {" 9999999999999999.9 ", 9999999999999999u},
      {" 1.234567890123457E15 ", 1234567890123457u},
      {"-8888888888888888", 8888888888888888u},
  };
  for (const Case& c : cases) {
    KeyFixture f;
    // The text stands both as A and as b[7], since 1 + 6 + 1 + 17 = 25 values. The first value and
    // a later one are thus both checked.
    std::vector<std::string> ls = std::vector<std::string>{"*", "1,7,17", c.text} +
                                  numberLines(6, 1) + std::vector<std::string>{c.text} +
                                  numberLines(17, 10) + std::vector<std::string>{"*"};
    writeFile(f.t.path("WIDE.KEY"), crlf(ls));
    ASSERT_EQ(load(f, "WIDE.KEY").kind, LoadResult::Loaded) << c.text;
    EXPECT_EQ(f.material.keys.a, c.value) << c.text;
    EXPECT_EQ(f.material.keys.b[7], c.value) << c.text;

    f.replies({"SAVED.KEY", ""});
    f.entry.saveKeyFile();
    const std::string saved = readFile(f.t.path("SAVED.KEY"));
    // Begins with the line end of the line before, so a match proves that the number fills its
    // line and has no other digits in front of it.
    const std::string line = "\r\n " + std::to_string(c.value) + " \r\n";
    EXPECT_TRUE(saved.starts_with("* HDR KVELTAR2 saved KEYS \r\n1,7,17" + line)) << saved;
    // b[6] is 6, the last of the six numbers between the two wide seeds, so this finds the line of
    // b[7] and not that of A.
    EXPECT_NE(saved.find(" 6 " + line), std::string::npos) << saved;
  }
}

// Loads "CON:" as a key file, typed at the keyboard: a comment, the sizes
// 1,7,17, the lines `between`, then the 25 keys 100 to 124.
void loadTyped(KeyFixture& f, const std::vector<std::string>& between) {
  f.replies({"CON:"});
  // The typed lines follow the order of a file but have no trailer; the next reply is the empty
  // one for the pause.
  f.replies(std::vector<std::string>{"* typed", "1,7,17"} + between + numberLines(25, 100));
  f.replies({""});  // the pause
  f.entry.loadKeyFile();
  EXPECT_EQ(f.material.keys.a, 100u);
  EXPECT_EQ(f.material.keys.c[17], 124u);
  EXPECT_NE(f.screen().find("*** Loaded  25  Keys from CON: Successfully\n"), std::string::npos);
  // The name means the device, so no file called CON: may appear in the directory.
  EXPECT_FALSE(std::filesystem::exists(f.t.dir / "CON:"));
}

// "CON:" as a key file: the keys are typed at the keyboard, or shown.
TEST(KeyFileConsole, LoadFromTheKeyboardAndSaveToTheScreen) {
  KeyFixture f;
  loadTyped(f, {});

  const std::size_t before = f.screen().size();
  f.replies({"CON:", ""});
  f.entry.saveKeyFile();
  const std::string shown = f.screen().substr(before);
  // On the screen the lines end in a line feed alone, while the same lines in a file end in CR LF.
  EXPECT_TRUE(shown.starts_with("Enter the Fully Qualified Output Key File Name: ? CON:\n"
                                "* HDR KVELTAR2 saved KEYS \n1,7,17\n 100 \n 101 \n"))
      << shown;
  EXPECT_NE(shown.find(" 124 \n* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2\n"
                       "*** Saved  25  Keys to CON: Successfully\n"),
            std::string::npos)
      << shown;
  EXPECT_FALSE(std::filesystem::exists(f.t.dir / "CON:"));
}

// Keys typed at the keyboard have no size to be refused for: more typed than
// any key file holds still loads.
TEST(KeyFileConsole, TypingMoreThanAKeyFileHoldsLoads) {
  KeyFixture f;
  std::vector<std::string> blanks;
  // Each line counts 255 blanks and one line end. The loop runs once more than kLargestKeyFile /
  // 256 rounded down, so the total is more than the limit. The lines are blank, so they are
  // skipped as values.
  for (std::uint64_t n = 0; n * 256 <= kLargestKeyFile; ++n) blanks.emplace_back(255, ' ');
  loadTyped(f, blanks);
}

// A file with header, count line, the values and the trailer.
std::string headed(const std::string& count, int values) {
  // The count line and the number of values are given separately. The refused cases pass as many
  // values as their counts ask for, such as 1 + 38 + 17 = 56, so that the count and not an early
  // end of file is the reason.
  return crlf(std::vector<std::string>{"* HDR KVELTAR2 saved KEYS ", count} +
              numberLines(values, 1) +
              std::vector<std::string>{"* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2"});
}

std::string withSeedLine(int line, const std::string& text) {  // line from 1 in the headed file
  std::vector<std::string> ls =
      std::vector<std::string>{"*", "1,7,17"} + numberLines(25, 1) + std::vector<std::string>{"*"};
  ls[static_cast<std::size_t>(line - 1)] = text;
  return crlf(ls);
}

// The blank at the end belongs to the message and is compared; the binary program's message has
// none.
constexpr const char* kBad = "ERROR: Bad Key File ";
constexpr const char* kBinaryBad = "*** ERROR *** Bad Key File";

struct BadFile {
  const char* label;
  const Program* program;
  // An empty optional and an empty string are different cases: no file gives "File not found", a
  // file of no bytes "Input past end".
  std::optional<std::string> content;  // none: no such file
  LoadResult::Kind kind;
  const char* message;  // the condition, or the line shown before the end
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }

class KeyFileRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(KeyFileRefused, WithItsMessageAndTheKeySetUnchanged) {
  const BadFile& c = GetParam();
  KeyFixture f(*c.program);
  const KeySet before = sampleKeys(0, 7, 17);
  f.material.keys = before;
  if (c.content) writeFile(f.t.path("BAD.KEY"), *c.content);

  const LoadResult r = load(f, "BAD.KEY");
  ASSERT_EQ(r.kind, c.kind) << r.condition << "\n" << f.screen();
  EXPECT_EQ(r.status, 1);
  const std::string prompt = loadPrompt(*c.program) + "BAD.KEY\n";
  // A Stop leaves only the prompt on the screen, because its text travels in the exception. An End
  // has printed its message itself, so it is expected after the prompt.
  if (c.kind == LoadResult::Stop) {
    EXPECT_EQ(r.condition, c.message);
    EXPECT_EQ(f.screen(), prompt);
  } else {
    EXPECT_EQ(f.screen(), prompt + c.message + "\n");
  }
  // Holds also for files that fail at the last seed or after it, so a load may change the key set
  // only once the whole file has been accepted.
  expectSameKeys(f.material.keys, before);
}

// A is refused when its whole part is 0, so -0.5 and 0.9 fail like 0. A seed may have 16 digits,
// so 1E16, which has 17, is refused. The counts must lie within 1 to 37 and 1 to 99. A file of
// format 2 that ends after its count line gives "Input past end" in the text program but the bad
// file message in the binary one, so both results are listed.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyFileRefused,
    ::testing::Values(
        BadFile{"Missing", &kText, std::nullopt, LoadResult::Stop, "File not found"},
        BadFile{"Empty", &kText, "", LoadResult::Stop, "Input past end"},
        BadFile{"FirstLineNoStarNoNumber", &kText,
                crlf(std::vector<std::string>{"HDR KVELTAR2 saved KEYS"} + numberLines(26, 1)),
                LoadResult::End, kBad},
        BadFile{"FirstLineBlankThenStar", &kText,
                crlf(std::vector<std::string>{" * HDR"} + numberLines(26, 1)), LoadResult::End,
                kBad},
        BadFile{"AZero", &kText, withSeedLine(3, "0"), LoadResult::End, kBad},
        BadFile{"AMinusHalf", &kText, withSeedLine(3, "-0.5"), LoadResult::End, kBad},
        BadFile{"AZeroBinary", &kBinary, withSeedLine(3, " 0 "), LoadResult::End, kBinaryBad},
        BadFile{"BareAZeroPointNine", &kText,
                crlf(std::vector<std::string>{"0.9"} + numberLines(26, 1)), LoadResult::End, kBad},
        BadFile{"FormatTwo", &kText, headed("2,7,17", 25), LoadResult::End, kBad},
        BadFile{"FormatTwoBinary", &kBinary, headed("2,7,17", 25), LoadResult::End, kBinaryBad},
        BadFile{"EndsAfterCountLine", &kText, crlf({"*", "1,7,17"}), LoadResult::Stop,
                "Input past end"},
        BadFile{"FormatTwoEndsAfterCountLine", &kText, crlf({"*", "2,7,17"}), LoadResult::Stop,
                "Input past end"},
        BadFile{"FormatTwoEndsAfterCountLineBinary", &kBinary, crlf({"*", "2,7,17"}),
                LoadResult::End, kBinaryBad},
        BadFile{"EndsAfterCountLineBinary", &kBinary, crlf({"*", "1,7,17"}), LoadResult::Stop,
                "Input past end"},
        BadFile{"HeaderOnly", &kText, crlf({"* HDR KVELTAR2 saved KEYS "}), LoadResult::Stop,
                "Input past end"},
        BadFile{"EndsBeforeAllValues", &kText,
                crlf(std::vector<std::string>{"*", "1,7,17"} + numberLines(24, 1)),
                LoadResult::Stop, "Input past end"},
        BadFile{"BareEndsBeforeAllValues", &kBinary, crlf(numberLines(20, 1)), LoadResult::Stop,
                "Input past end"},
        BadFile{"EndsRightAfterLastValue", &kText,
                crlf(std::vector<std::string>{"*", "1,7,17"} + numberLines(25, 1)), LoadResult::End,
                "*** ERROR *** Reading Key File"},
        BadFile{"BareWithoutExtraLine", &kText, crlf(numberLines(25, 1)), LoadResult::End,
                "*** ERROR *** Reading Key File"},
        BadFile{"BareWithoutExtraLineBinary", &kBinary, crlf(numberLines(25, 1)), LoadResult::End,
                "*** ERROR *** Reading key file"},
        BadFile{"CountBZero", &kText, headed("1,0,17", 18), LoadResult::End, kBad},
        BadFile{"CountBNegative", &kText, headed("1,-7,17", 25), LoadResult::End, kBad},
        BadFile{"CountB38", &kText, headed("1,38,17", 56), LoadResult::End, kBad},
        BadFile{"CountCZero", &kText, headed("1,7,0", 8), LoadResult::End, kBad},
        BadFile{"CountC100", &kBinary, headed("1,7,100", 108), LoadResult::End, kBinaryBad},
        BadFile{"SeedNotANumber", &kText, withSeedLine(10, "seven"), LoadResult::End, kBad},
        BadFile{"LastSeedNotANumber", &kText, withSeedLine(27, "x"), LoadResult::End, kBad},
        BadFile{"Seed17Digits", &kText, withSeedLine(20, " 12345678901234567 "), LoadResult::End,
                kBad},
        BadFile{"BareA17Digits", &kText,
                crlf(std::vector<std::string>{"12345678901234567"} + numberLines(26, 1)),
                LoadResult::End, kBad},
        BadFile{"Seed10To16", &kBinary, withSeedLine(4, " 10000000000000000 "), LoadResult::End,
                kBinaryBad},
        BadFile{"SeedExponentTo17Digits", &kText, withSeedLine(27, "1E16"), LoadResult::End, kBad},
        BadFile{"A17DigitsWithFraction", &kText, withSeedLine(3, "-10000000000000000.5"),
                LoadResult::End, kBad},
        BadFile{"LargerThanAnyKeyFile", &kText, paddedTo(kLargestKeyFile + 1), LoadResult::End,
                kBad},
        BadFile{"LargerThanAnyKeyFileBinary", &kBinary, paddedTo(kLargestKeyFile + 1),
                LoadResult::End, kBinaryBad}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qz::keytest
