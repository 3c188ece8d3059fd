// Damaged key files loaded by the whole programs: each stops the run with a
// clear message and status 1 before any file question, and nothing is
// written (the key file itself included).

#include <unistd.h>

#include <random>

#include "faults/replies.h"
#include "keydialogue/key_file.h"

namespace qz::faults {
namespace {

enum class Verdict { PastEnd, Bad, Reading, BadName };

struct Damage {
  std::string name;
  std::string bytes;  // of the key file
  Verdict verdict;
  bool folder = false;  // a folder in place of the file
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::string message(const std::string& program, Verdict verdict) {
  const bool text = program == "KVELTAR2";
  switch (verdict) {
    case Verdict::PastEnd:
      return "Input past end";
    case Verdict::Bad:
      return text ? "ERROR: Bad Key File " : "*** ERROR *** Bad Key File";
    case Verdict::Reading:
      return text ? "*** ERROR *** Reading Key File" : "*** ERROR *** Reading key file";
    case Verdict::BadName:
      return "Bad file name";
  }
  return {};
}

std::string withLine(std::size_t index, const std::string& line) {
  auto lines = keyFileLines();
  lines[index] = line;
  return joinLines(lines);
}

std::string garbage(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

std::vector<Damage> damages() {
  const auto lines = keyFileLines();  // header, count, A, B(1..7), C(1..17), trailer
  std::vector<Damage> all;
  // Cut after each whole line, and inside each line: the 25 seeds are lines
  // 3 to 27; with all of them and no trailer the file reads to its end.
  for (std::size_t kept = 0; kept < lines.size(); ++kept) {
    std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(kept));
    const Verdict whole = kept == 27 ? Verdict::Reading : Verdict::PastEnd;
    all.push_back({"CutAfterLine" + std::to_string(kept), joinLines(head), whole});
    const std::string& next = lines[kept];
    const std::string half = next.substr(0, (next.size() + 1) / 2);
    const Verdict inside = kept == 26 ? Verdict::Reading : Verdict::PastEnd;
    if (kept < 27) {
      all.push_back({"CutInsideLine" + std::to_string(kept + 1), joinLines(head) + half, inside});
    }
  }
  const std::vector<Damage> others = {
      {"HeaderWithoutStar", withLine(0, "HDR KVELTAR2 saved KEYS "), Verdict::Bad},
      {"FormatTwo", withLine(1, "2,7,17"), Verdict::Bad},
      {"NoSeedsInB", withLine(1, "1,0,17"), Verdict::Bad},
      {"MoreSeedsInBThanItHolds", withLine(1, "1,38,17"), Verdict::Bad},
      {"NoSeedsInC", withLine(1, "1,7,0"), Verdict::Bad},
      {"MoreSeedsInCThanItHolds", withLine(1, "1,7,100"), Verdict::Bad},
      {"NegativeCount", withLine(1, "1,-7,17"), Verdict::Bad},
      {"HugeCount", withLine(1, "1,99999999999999999999,17"), Verdict::Bad},
      {"CountLineMissingAnItem", withLine(1, "1,7"), Verdict::Bad},
      {"CountLineNotNumbers", withLine(1, "x,y,z"), Verdict::Bad},
      {"ZeroA", withLine(2, " 0 "), Verdict::Bad},
      {"ALessThanOne", withLine(2, "-0.5"), Verdict::Bad},
      {"WordForASeed", withLine(4, "abc"), Verdict::Bad},
      {"LettersAfterASeed", withLine(4, " 12x "), Verdict::Bad},
      {"TwoNumbersForASeed", withLine(4, " 12 34 "), Verdict::Bad},
      {"HugeSeed", withLine(5, " 99999999999999999999 "), Verdict::Bad},
      {"HugeA", withLine(2, " 99999999999999999999 "), Verdict::Bad},
      {"SeedWithHugeExponent", withLine(6, "1E30"), Verdict::Bad},
      {"BlankForASeed", withLine(12, ""), Verdict::Bad},  // the trailer is read as C(17)
      {"BinaryGarbage", garbage(600, 1), Verdict::Bad},
      {"GarbageAfterTheHeader", "* HDR KVELTAR2 saved KEYS \r\n" + garbage(600, 2), Verdict::Bad},
      {"NulBytes", std::string(64, '\0'), Verdict::PastEnd},  // dropped: as empty as an empty file
      // A good key file, then blanks past the size of any key file.
      {"LargerThanAnyKeyFile", withLine(27, std::string(kLargestKeyFile, ' ')), Verdict::Bad},
      {"AFolder", "", Verdict::BadName, true},
  };
  all.insert(all.end(), others.begin(), others.end());
  return all;
}

class FaultKeyFiles : public ::testing::TestWithParam<Damage> {};

TEST_P(FaultKeyFiles, StopsBeforeAnyFileQuestion) {
  const Damage& damage = GetParam();
  for (const std::string program : {"KVELTAR2", "KVELTAR1"}) {
    Folder folder;
    if (damage.folder) {
      fs::create_directory(folder / "k.key");
    } else {
      folder.write("k.key", damage.bytes);
    }
    const Snapshot before = folder.shot();
    const auto replies = program == "KVELTAR2" ? textLoad("k.key") : binaryLoad("k.key");
    const Outcome run = folder.run(program, replies);
    EXPECT_EQ(run.status, 1) << program << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, message(program, damage.verdict)))
        << program << tail(run.screen);
    EXPECT_EQ(run.screen.find("Enter Output file name"), std::string::npos) << program;
    EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{}) << program;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyFiles, FaultKeyFiles, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return info.param.name; });

// A terabyte of NULs (a sparse file) is a bad key file at once, not read for
// hours: the run would hang.
TEST(FaultKeyFile, ASparseTerabyteIsBadAtOnce) {
  constexpr off_t kTerabyte = off_t{1} << 40;
  for (const std::string program : {"KVELTAR2", "KVELTAR1"}) {
    Folder folder;
    folder.write("k.key", "");
    ASSERT_EQ(::truncate((folder / "k.key").c_str(), kTerabyte), 0);
    const auto replies = program == "KVELTAR2" ? textLoad("k.key") : binaryLoad("k.key");
    const Outcome run = folder.run(program, replies);
    EXPECT_EQ(run.status, 1) << program << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, message(program, Verdict::Bad)))
        << program << tail(run.screen);
    EXPECT_EQ(run.screen.find("Enter Output file name"), std::string::npos) << program;
    // Nothing written: the folder holds the key file alone, as it was (its
    // contents are too large to compare).
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"k.key"}) << program;
    EXPECT_EQ(fs::file_size(folder / "k.key"), static_cast<std::uintmax_t>(kTerabyte)) << program;
  }
}

}  // namespace
}  // namespace qz::faults
