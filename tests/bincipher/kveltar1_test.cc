// The built KVELTAR1, run as a user would: in a folder of its own, keyboard
// lines from a script. Key files cross-load with KVELTAR2.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/run_program.h"

namespace qz::testing {
namespace {

RunOptions in(const TempDir& dir) {
  RunOptions options;
  options.directory = dir.path();
  return options;
}

std::vector<std::string> typedKeys(int first) {
  std::vector<std::string> keys = {"N", "H"};
  for (int i = 0; i < 25; ++i) keys.push_back(std::to_string(first + 7919 * i));
  return keys;
}

// No clear screen, no colour, the mode, no help, then the key set.
std::vector<std::string> script(const std::string& mode, std::vector<std::string> keys,
                                std::initializer_list<std::string> rest) {
  std::vector<std::string> lines = {"N", "N", mode, "N"};
  lines.insert(lines.end(), keys.begin(), keys.end());
  lines.insert(lines.end(), rest);
  return lines;
}

std::vector<std::string> typed(const std::string& mode, std::initializer_list<std::string> rest) {
  auto keys = typedKeys(1000);
  keys.insert(keys.begin(), "N");  // keys not loaded from a file
  return script(mode, keys, rest);
}

std::string randomBytes(std::size_t size) {
  std::mt19937 rng(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

TEST(BinKveltar1, EnciphersAndDeciphersBackInEachMode) {
  for (const std::string mode : {"C", "B"}) {
    TempDir dir;
    const std::string plain = randomBytes(5000);
    writeFile(dir / "plain.bin", plain);
    const ProgramRun enc =
        runProgram("KVELTAR1", typed(mode, {"enc.bin", "plain.bin", "E", "N", "N"}), in(dir));
    EXPECT_EQ(enc.status, 0) << enc.screen;
    const std::string enciphered = readFile(dir / "enc.bin");
    EXPECT_EQ(enciphered.size(), 5120u);
    EXPECT_NE(enciphered.substr(0, 5000), plain);

    const ProgramRun dec =
        runProgram("KVELTAR1", typed(mode, {"enc.bin", "enc.bin", "D", "N", "N"}), in(dir));
    EXPECT_EQ(dec.status, 0) << dec.screen;
    std::string expected = plain;
    expected.resize(5120, '\0');
    EXPECT_EQ(readFile(dir / "enc.bin"), expected) << mode;
    EXPECT_NE(dec.screen.find(" * * * R U N N I N G * * *\n"), std::string::npos);
  }
}

TEST(BinKveltar1, OtherModeGivesScrambledBytes) {
  TempDir dir;
  writeFile(dir / "plain.bin", std::string(512, 'p'));
  runProgram("KVELTAR1", typed("C", {"enc.bin", "plain.bin", "E", "N", "N"}), in(dir));
  runProgram("KVELTAR1", typed("B", {"dec.bin", "enc.bin", "D", "N", "N"}), in(dir));
  EXPECT_NE(readFile(dir / "dec.bin"), std::string(512, 'p'));
}

TEST(BinKveltar1, ErrorStops) {
  struct Case {
    std::string output, input, message;
  };
  for (const Case& c :
       {Case{"out.bin", "missing.bin", "File not found"},
        Case{"CON:", "plain.bin", "Bad file name"}, Case{"out.bin", "CON:", "Bad file name"},
        Case{"out.bin", "", "File not found"}}) {
    TempDir dir;
    writeFile(dir / "plain.bin", "plain");
    const ProgramRun run =
        runProgram("KVELTAR1", typed("C", {c.output, c.input, "E", "N", "N"}), in(dir));
    EXPECT_EQ(run.status, 1) << c.output << " " << c.input;
    EXPECT_TRUE(run.screen.ends_with("\n" + c.message + "\n")) << run.screen;
    EXPECT_EQ(run.screen.find("Encode or Decode"), std::string::npos);
    EXPECT_EQ(readFile(dir / "plain.bin"), "plain");
  }
}

// The largest input that deciphers again (8,191 records) enciphers in place
// and comes back; a longer one would encipher into 8,192 records, 32,768
// blocks, which no decode accepts, so encoding refuses it untouched; and
// beyond 4,194,176 bytes every direction refuses it.
TEST(BinKveltar1, SizeLimitsInPlace) {
  TempDir dir;
  const std::string largest = randomBytes(8191 * 512);
  const std::string limit = randomBytes(4194176);
  writeFile(dir / "largest.bin", largest);
  writeFile(dir / "limit.bin", limit);
  writeFile(dir / "toolong.bin", limit + "x");

  const ProgramRun ok =
      runProgram("KVELTAR1", typed("B", {"largest.bin", "largest.bin", "E", "N", "N"}), in(dir));
  EXPECT_EQ(ok.status, 0) << ok.screen;
  EXPECT_NE(readFile(dir / "largest.bin"), largest);
  const ProgramRun back =
      runProgram("KVELTAR1", typed("B", {"largest.bin", "largest.bin", "D", "N", "N"}), in(dir));
  EXPECT_EQ(back.status, 0) << back.screen;
  EXPECT_EQ(readFile(dir / "largest.bin"), largest);

  const ProgramRun undecodable =
      runProgram("KVELTAR1", typed("B", {"limit.bin", "limit.bin", "E", "N", "N"}), in(dir));
  EXPECT_EQ(undecodable.status, 1);
  EXPECT_TRUE(undecodable.screen.ends_with(
      "Encode or Decode (E or D) ? E\n"
      " *** Enciphered, this file could not be deciphered again: at most 4,193,792 bytes\n"
      "Overflow\n"))
      << undecodable.screen;
  EXPECT_EQ(readFile(dir / "limit.bin"), limit);
  const ProgramRun decodes =
      runProgram("KVELTAR1", typed("B", {"limit.out", "limit.bin", "D", "N", "N"}), in(dir));
  EXPECT_EQ(decodes.status, 0) << decodes.screen;

  const ProgramRun refused =
      runProgram("KVELTAR1", typed("B", {"toolong.bin", "toolong.bin", "E", "N", "N"}), in(dir));
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.screen.ends_with("\nOverflow\n")) << refused.screen;
  EXPECT_EQ(refused.screen.find("Encode or Decode"), std::string::npos);
  EXPECT_EQ(readFile(dir / "toolong.bin"), limit + "x");
}

TEST(BinKveltar1, ReadOnlyOutputStopsWithTheFileSystemsMessage) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  writeFile(dir / "plain.bin", "plain");
  writeFile(dir / "locked.bin", "locked");
  std::filesystem::permissions(dir / "locked.bin", std::filesystem::perms::owner_read);
  const ProgramRun run =
      runProgram("KVELTAR1", typed("C", {"locked.bin", "plain.bin", "E", "N", "N"}), in(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.screen.ends_with("\nPermission denied\n")) << run.screen;
}

// A file size limit makes the disk full for the program (limits and ignored
// signals pass to the programs started).
TEST(BinKveltar1, FullDiskStopsWithTheFileSystemsMessage) {
  TempDir dir;
  writeFile(dir / "plain.bin", randomBytes(5000));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 2048;
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ProgramRun run =
      runProgram("KVELTAR1", typed("C", {"out.bin", "plain.bin", "E", "N", "N"}), in(dir));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("\nDisk full\n"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("Wish to Save"), std::string::npos);
}

// The seed lines of a key file (count line, A, B, C), without header and trailer.
std::string seedLines(const std::string& keyFile) {
  const auto first = keyFile.find("\r\n") + 2;
  const auto trailer = keyFile.rfind("* Keys");
  return keyFile.substr(first, trailer - first);
}

// A key file saved by KVELTAR1 after an empty run loads in KVELTAR2, whose
// save after an empty run gives the same seeds; and back into KVELTAR1.
TEST(BinKveltar1, KeyFilesCrossLoadWithKveltar2) {
  if (!std::filesystem::exists(std::filesystem::path(QZ_SUITE_DIR) / "KVELTAR2"))
    GTEST_SKIP() << "no KVELTAR2";
  TempDir dir;
  writeFile(dir / "empty.bin", "");
  writeFile(dir / "plain.bin", randomBytes(700));

  // Character mode on an empty input draws nothing: the saved keys are the typed ones.
  const ProgramRun first = runProgram(
      "KVELTAR1", typed("C", {"empty.out", "empty.bin", "E", "Y", "k1.key", "", "N"}), in(dir));
  ASSERT_EQ(first.status, 0) << first.screen;
  const std::string k1 = readFile(dir / "k1.key");
  EXPECT_TRUE(k1.starts_with("* HDR KVELTAR1 saved KEYS \r\n1,7,17\r\n 1000 \r\n 8919 \r\n"));
  EXPECT_NE(k1.find("\r\n* Keys Computed on 12-22-2026 10:30:00\r\n"), std::string::npos);

  const ProgramRun text = runProgram(
      "KVELTAR2",
      {"N", "N", "N", "N", "Y", "k1.key", "", "text.out", "empty.bin", "E", "Y", "k2.key", "", "N"},
      in(dir));
  ASSERT_EQ(text.status, 0) << text.screen;
  const std::string k2 = readFile(dir / "k2.key");
  EXPECT_TRUE(k2.starts_with("* HDR KVELTAR2 saved KEYS \r\n"));
  EXPECT_EQ(seedLines(k2), seedLines(k1));

  // KVELTAR1 loads KVELTAR2's file: the same encipherment as with the typed keys.
  const ProgramRun loaded = runProgram(
      "KVELTAR1", script("B", {"Y", "k2.key", ""}, {"loaded.bin", "plain.bin", "E", "N", "N"}),
      in(dir));
  ASSERT_EQ(loaded.status, 0) << loaded.screen;
  EXPECT_NE(loaded.screen.find("*** Loaded  25  Keys from k2.key Successfully\n"),
            std::string::npos);
  const ProgramRun typedRun =
      runProgram("KVELTAR1", typed("B", {"typed.bin", "plain.bin", "E", "N", "N"}), in(dir));
  ASSERT_EQ(typedRun.status, 0);
  EXPECT_EQ(readFile(dir / "loaded.bin"), readFile(dir / "typed.bin"));
}

// The keys saved after an encode are the advanced ones: they do not decode it.
TEST(BinKveltar1, SavedKeysAreTheAdvancedKeys) {
  TempDir dir;
  writeFile(dir / "plain.bin", std::string(300, 'q'));
  runProgram("KVELTAR1", typed("C", {"enc.bin", "plain.bin", "E", "Y", "after.key", "", "N"}),
             in(dir));
  const ProgramRun dec = runProgram(
      "KVELTAR1", script("C", {"Y", "after.key", ""}, {"dec.bin", "enc.bin", "D", "N", "N"}),
      in(dir));
  ASSERT_EQ(dec.status, 0) << dec.screen;
  EXPECT_NE(readFile(dir / "dec.bin").substr(0, 300), std::string(300, 'q'));
}

}  // namespace
}  // namespace qz::testing
