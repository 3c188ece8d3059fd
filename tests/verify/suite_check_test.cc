// The verifiers as built, run on the build's suite folder and on copies of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunOptions;
using testing::runProgram;
using testing::TempDir;
using testing::writeFile;

const fs::path kSuite = QZ_SUITE_DIR;

// The verifiers check files of up to 32,767 records; builds with debugging
// information or sanitizers can make the programs longer than that.
constexpr std::uintmax_t kLongestCheckable = 4194176;
bool checkable(const fs::path& file) { return fs::file_size(file) <= kLongestCheckable; }

struct Checked {
  const char* file;     // in the suite folder
  const char* program;  // the program that shows the verdict when run so
  std::vector<std::string> keyboard;
  const char* screenName;
};
void PrintTo(const Checked& c, std::ostream* os) { *os << c.screenName; }

// Each of the five files, reached as a user would. After a passed check the
// launcher comes next; 9 ends it where it is built.
const Checked kChecked[] = {
    {"KVELTAR1", "TRELVIK1", {"1", "n", "9"}, "KVELTAR1.EXE"},
    {"KVELTAR1.153", "TRELVIK1", {"2", "n", "9"}, "KVELTAR1.153"},
    {"KVELTAR2", "TRELVIK1", {"3", "n", "9"}, "KVELTAR2.EXE"},
    {"KVELTAR2.153", "TRELVIK1", {"4", "n", "9"}, "KVELTAR2.153"},
    {"TRELVIK1", "TRELVIK1", {"5", "", "9"}, "TRELVIK1.EXE"},
};

class VerifyDeliveredSuite : public ::testing::TestWithParam<Checked> {};

TEST_P(VerifyDeliveredSuite, AppearsAOk) {
  const Checked& c = GetParam();
  if (!fs::exists(kSuite / c.file)) GTEST_SKIP() << c.file << " is not built yet";
  TempDir home;
  const auto run = runProgram(c.program, c.keyboard, RunOptions{home.path(), {}});
  if (!checkable(kSuite / c.file)) {
    EXPECT_NE(run.screen.find("Overflow\n"), std::string::npos) << run.screen;
    EXPECT_EQ(run.status, 1);
    return;
  }
  EXPECT_NE(run.screen.find(std::string(" File ") + c.screenName + " <<< Appears A-OK >>>\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find("S E C U R I T Y"), std::string::npos);
  if (!fs::exists(kSuite / "OBRANDO")) {
    EXPECT_NE(run.screen.find("File not found"), std::string::npos);
    EXPECT_EQ(run.status, 1);
  } else {
    EXPECT_NE(run.status, 2);
  }
}

// "KVELTAR1.153" as KVELTAR1_153.
std::string fileTestName(const char* file) {
  std::string name = file;
  for (char& c : name) c = c == '.' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, VerifyDeliveredSuite, ::testing::ValuesIn(kChecked),
                         [](const auto& info) { return fileTestName(info.param.file); });

// A copy of the suite folder with its programs' permissions.
void copySuite(const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(kSuite)) {
    if (!entry.is_regular_file()) continue;
    const fs::path target = to / entry.path().filename();
    fs::copy_file(entry.path(), target);
    fs::permissions(target, fs::status(entry.path()).permissions());
  }
}

enum class Change { FlipMiddleByte, FlipLastByte, AddZeroRecord };

struct Tamper {
  Checked checked;
  Change change;
};
void PrintTo(const Tamper& t, std::ostream* os) { *os << t.checked.screenName; }

// One change at a time. TRELVIK1 itself is changed without running it: its
// check is TRELVIK2's, started directly.
const Tamper kTampers[] = {
    {{"KVELTAR1", "TRELVIK1", {"1"}, "KVELTAR1.EXE"}, Change::FlipMiddleByte},
    {{"KVELTAR1.153", "TRELVIK1", {"2"}, "KVELTAR1.153"}, Change::FlipMiddleByte},
    {{"KVELTAR2", "TRELVIK1", {"3"}, "KVELTAR2.EXE"}, Change::FlipMiddleByte},
    {{"KVELTAR2.153", "TRELVIK1", {"4"}, "KVELTAR2.153"}, Change::FlipMiddleByte},
    {{"TRELVIK1", "TRELVIK2", {}, "TRELVIK1.EXE"}, Change::FlipMiddleByte},
    {{"KVELTAR2.153", "TRELVIK1", {"4"}, "KVELTAR2.153"}, Change::FlipLastByte},
    {{"KVELTAR1.153", "TRELVIK1", {"2"}, "KVELTAR1.153"}, Change::AddZeroRecord},
};

class VerifyTamperedSuite : public ::testing::TestWithParam<Tamper> {};

TEST_P(VerifyTamperedSuite, RaisesTheAlert) {
  const Checked& c = GetParam().checked;
  if (!fs::exists(kSuite / c.file)) GTEST_SKIP() << c.file << " is not built yet";
  if (!checkable(kSuite / c.file)) GTEST_SKIP() << c.file << " is too long to be checked";
  TempDir copy;
  copySuite(copy.path());
  std::string bytes = readFile(copy / c.file);
  ASSERT_FALSE(bytes.empty());
  switch (GetParam().change) {
    case Change::FlipMiddleByte: bytes[bytes.size() / 2] ^= 0x5A; break;
    case Change::FlipLastByte: bytes.back() ^= 0x01; break;
    case Change::AddZeroRecord: bytes.append(128, '\0'); break;
  }
  writeFile(copy / c.file, bytes);

  TempDir home;
  RunOptions options{home.path(), {}};
  options.suiteDirectory = copy.path();
  const auto run = runProgram(c.program, c.keyboard, options);
  EXPECT_NE(run.screen.find(std::string(c.screenName) +
                            " HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.status, 2);
}

std::string tamperName(const ::testing::TestParamInfo<Tamper>& info) {
  static const char* const kChangeNames[] = {"MiddleByte", "LastByte", "ZeroRecord"};
  return fileTestName(info.param.checked.file) + "_" +
         kChangeNames[static_cast<int>(info.param.change)];
}

INSTANTIATE_TEST_SUITE_P(Changes, VerifyTamperedSuite, ::testing::ValuesIn(kTampers), tamperName);

// The companion files: plain ASCII, lines of at most 78 characters ended by
// CR LF, delivered unchanged.
class VerifyCompanionFile : public ::testing::TestWithParam<const char*> {};

TEST_P(VerifyCompanionFile, PlainTextAsDelivered) {
  const std::string text = readFile(fs::path(QZ_SOURCE_SUITE_DIR) / GetParam());
  ASSERT_FALSE(text.empty());
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      ASSERT_LT(i + 1, text.size());
      ASSERT_EQ(text[i + 1], '\n') << "at byte " << i;
      EXPECT_LE(i - start, 78u) << "line at byte " << start;
      start = i + 2;
      ++i;
    } else {
      ASSERT_TRUE(c >= 32 && c < 127) << "byte " << i << " is " << int(c);
    }
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  EXPECT_EQ(readFile(kSuite / GetParam()), text);
}

INSTANTIATE_TEST_SUITE_P(Files, VerifyCompanionFile,
                         ::testing::Values("KVELTAR1.153", "KVELTAR2.153"),
                         [](const auto& info) { return fileTestName(info.param); });

}  // namespace
}  // namespace qz
