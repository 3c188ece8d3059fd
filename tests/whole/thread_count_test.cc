// The built programs give the same output, key file and statistics log on
// one thread (QZSUITE_THREADS=1) as on several, on inputs large enough to be
// shared among threads: KVELTAR1 in both modes and directions, in place and
// into a second file.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/run_program.h"

namespace qz::testing {
namespace {

// No clear screen, no colour, the scrambling mode, no help, typed HIGH keys.
std::vector<std::string> kveltar1(const std::string& mode, const std::string& output,
                                  const std::string& input, const std::string& direction) {
  std::vector<std::string> lines = {"N", "N", mode, "N", "N", "N", "H"};
  for (int i = 0; i < 25; ++i) lines.push_back(std::to_string(1234 + 7919 * i));
  for (const std::string& s : {output, input, direction, std::string("Y"), std::string("keys.txt"),
                               std::string(""), std::string("Y"), std::string("stats.log")}) {
    lines.push_back(s);
  }
  return lines;
}

std::string randomBytes(std::size_t size) {
  std::mt19937 rng(42);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

struct Files {
  std::string output, keys, log;
};

Files runIn(const std::string& threads, const std::vector<std::string>& keyboard, const std::string& inputName,
            const std::string& inputBytes, const std::string& program, const std::string& outputName) {
  TempDir dir;
  writeFile(dir / inputName, inputBytes);
  RunOptions options;
  options.directory = dir.path();
  options.environment["QZSUITE_THREADS"] = threads;
  const ProgramRun run = runProgram(program, keyboard, options);
  EXPECT_EQ(run.status, 0) << run.screen;
  return {readFile(dir / outputName), readFile(dir / "keys.txt"), readFile(dir / "stats.log")};
}

void expectSameFiles(const Files& one, const Files& many, const std::string& what) {
  EXPECT_FALSE(one.output.empty()) << what;
  EXPECT_TRUE(one.output == many.output) << what << ": output differs";
  EXPECT_EQ(one.keys, many.keys) << what;
  EXPECT_EQ(one.log, many.log) << what;
}

// 700 records and a part: more than one chunk and a round of the draw
// engine large enough for every thread.
TEST(ThreadCount, Kveltar1GivesTheSameFilesOnAnyThreadCount) {
  const std::string plain = randomBytes(700 * 512 + 300);
  for (const std::string mode : {"C", "B"}) {
    const Files one = runIn("1", kveltar1(mode, "out.bin", "in.bin", "E"), "in.bin", plain, "KVELTAR1", "out.bin");
    ASSERT_EQ(one.output.size(), 701u * 512);
    const Files back = runIn("1", kveltar1(mode, "out.bin", "in.bin", "D"), "in.bin", one.output, "KVELTAR1", "out.bin");
    EXPECT_TRUE(back.output.substr(0, plain.size()) == plain);
    for (const std::string threads : {"2", "3", "7", "15", ""}) {
      const std::string what = mode + " mode, " + (threads.empty() ? "all cores" : threads + " threads");
      expectSameFiles(one, runIn(threads, kveltar1(mode, "out.bin", "in.bin", "E"), "in.bin", plain, "KVELTAR1", "out.bin"),
                      what + ", encode");
      expectSameFiles(one, runIn(threads, kveltar1(mode, "in.bin", "in.bin", "E"), "in.bin", plain, "KVELTAR1", "in.bin"),
                      what + ", encode in place");
      expectSameFiles(back, runIn(threads, kveltar1(mode, "out.bin", "in.bin", "D"), "in.bin", one.output, "KVELTAR1", "out.bin"),
                      what + ", decode");
    }
  }
}

}  // namespace
}  // namespace qz::testing
