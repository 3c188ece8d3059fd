// The built programs give the same output, key file and statistics log on
// one thread (QZSUITE_THREADS=1) as on several, on inputs large enough to be
// shared among threads: KVELTAR1 in both modes and directions, in place and
// into a second file; KVELTAR2 in both directions, with debugging
// statistics, into a file and onto the screen. And in-process: a program
// takes its thread count from Env, never from the setting itself, and gives
// the same bytes on every kernel set the processor runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "bincipher/binary_program.h"
#include "kernels/kernels.h"
#include "posix/thread_setting.h"
#include "support/process_probes.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "textcipher/text_program.h"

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

// No clear screen, no colour, no help, debugging statistics, typed HIGH keys.
std::vector<std::string> kveltar2(const std::string& output, const std::string& input, const std::string& direction) {
  std::vector<std::string> lines = {"n", "n", "n", "y", "n", "n", "h"};
  for (int i = 0; i < 25; ++i) lines.push_back(std::to_string(4321 + 7919 * i));
  for (const std::string& s : {output, input, direction, std::string("y"), std::string("keys.txt"),
                               std::string(""), std::string("y"), std::string("stats.log")}) {
    lines.push_back(s);
  }
  return lines;
}

// Lines of 0 to 255 characters, a tab and a character above 126 now and then.
std::string textLines(std::size_t size) {
  std::mt19937 rng(17);
  std::string text;
  while (text.size() < size) {
    const std::size_t length = rng() % 8 == 0 ? 0 : rng() % 256;
    for (std::size_t i = 0; i < length; ++i) {
      const auto kind = rng() % 200;
      text += static_cast<char>(kind == 0 ? '\t' : kind == 1 ? 200 : 32 + rng() % 95);
    }
    text += "\r\n";
  }
  return text;
}

std::string randomBytes(std::size_t size) {
  std::mt19937 rng(42);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

struct Files {
  std::string output, keys, log, screen;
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
  return {outputName == "CON:" ? "" : readFile(dir / outputName), readFile(dir / "keys.txt"),
          readFile(dir / "stats.log"), run.screen};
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

// 1.5 MB of lines: several batches of lines, each shared among the threads.
TEST(ThreadCount, Kveltar2GivesTheSameFilesOnAnyThreadCount) {
  const std::string plain = textLines(1'500'000);
  const Files one = runIn("1", kveltar2("out.txt", "in.txt", "e"), "in.txt", plain, "KVELTAR2", "out.txt");
  ASSERT_GT(one.output.size(), plain.size());
  EXPECT_NE(one.log.find("coincidences T1"), std::string::npos);
  const Files back = runIn("1", kveltar2("out.txt", "in.txt", "d"), "in.txt", one.output, "KVELTAR2", "out.txt");
  for (const std::string threads : {"2", "3", "7", "15", ""}) {
    const std::string what = threads.empty() ? "all cores" : threads + " threads";
    expectSameFiles(one, runIn(threads, kveltar2("out.txt", "in.txt", "e"), "in.txt", plain, "KVELTAR2", "out.txt"),
                    what + ", encode");
    expectSameFiles(back, runIn(threads, kveltar2("out.txt", "in.txt", "d"), "in.txt", one.output, "KVELTAR2", "out.txt"),
                    what + ", decode");
  }
}

// A file onto the screen: the lines come out in their order.
TEST(ThreadCount, Kveltar2ToTheScreenInOrder) {
  const std::string plain = textLines(400'000);
  const Files one = runIn("1", kveltar2("CON:", "in.txt", "e"), "in.txt", plain, "KVELTAR2", "CON:");
  for (const std::string threads : {"3", "15"}) {
    const Files many = runIn(threads, kveltar2("CON:", "in.txt", "e"), "in.txt", plain, "KVELTAR2", "CON:");
    EXPECT_TRUE(one.screen == many.screen) << threads << " threads";
    EXPECT_EQ(one.log, many.log);
  }
}

// The setting, changed while it lives.
class ScopedSetting {
 public:
  explicit ScopedSetting(const char* value) {
    if (const char* old = std::getenv(kThreadsSetting)) old_ = old;
    ::setenv(kThreadsSetting, value, 1);
  }
  ~ScopedSetting() {
    if (old_) {
      ::setenv(kThreadsSetting, old_->c_str(), 1);
    } else {
      ::unsetenv(kThreadsSetting);
    }
  }

 private:
  std::optional<std::string> old_;
};

// The threads beside the caller's that a program in-process has once it
// has run to its end (its engine's threads live as long as it does).
template <typename Program>
int threadsAfterRun(int threads, const std::string& input, const std::string& bytes,
                    const std::vector<std::string>& keyboard) {
  TestEnv t;
  t.env.threads = threads;
  writeFile(t.dir / input, bytes);
  for (const auto& line : keyboard) t.terminal.reply(line);
  const int before = processThreads();
  Program program(t.env);
  EXPECT_EQ(program.run(), 0);
  return processThreads() - before;
}

// One thread from Env starts none, whatever the setting says, and six start
// five beside the caller's, though the setting says one.
TEST(ThreadCount, ProgramsTakeTheirThreadsFromEnv) {
  const std::string bytes = randomBytes(700 * 512);
  const std::string text = textLines(1'500'000);
  for (const auto& [threads, setting] : {std::pair{1, "6"}, std::pair{6, "1"}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads in Env, QZSUITE_THREADS=" + setting);
    const ScopedSetting scoped(setting);
    const int binary = threadsAfterRun<BinaryProgram>(threads, "in.bin", bytes, kveltar1("C", "out.bin", "in.bin", "E"));
    const int lines = threadsAfterRun<TextProgram>(threads, "in.txt", text, kveltar2("out.txt", "in.txt", "e"));
    for (const int started : {binary, lines}) {
      if (threads == 1) {
        EXPECT_EQ(started, 0);
      } else {
        EXPECT_GE(started, threads - 1);  // a sanitizer may add a thread of its own
      }
    }
  }
}

// KVELTAR2 with its text typed at the console: the lines, then the end mark.
std::vector<std::string> kveltar2Typed(const std::string& output, const std::vector<std::string>& typed) {
  std::vector<std::string> lines = kveltar2(output, "CON:", "e");
  const auto afterDirection = lines.end() - 5;
  lines.insert(lines.insert(afterDirection, "//END"), typed.begin(), typed.end());
  return lines;
}

// An in-process run on the given kernel set, on three threads: the output
// (the screen, for "CON:"), key file and log, and the screen.
template <typename Program>
Files runOn(const Kernels& kernels, const std::vector<std::string>& keyboard, const std::string& inputName,
            const std::string& inputBytes, const std::string& outputName) {
  TestEnv t;
  t.env.threads = 3;
  if (!inputName.empty()) writeFile(t.dir / inputName, inputBytes);
  for (const auto& line : keyboard) t.terminal.reply(line);
  Program program(t.env, nullptr, kernels);
  EXPECT_EQ(program.run(), 0) << t.terminal.transcript();
  return {outputName == "CON:" ? t.terminal.transcript() : readFile(t.dir / outputName),
          readFile(t.dir / "keys.txt"), readFile(t.dir / "stats.log"), t.terminal.transcript()};
}

// Each program, its computation on one kernel set after another: the same
// files and the same screen as on the plain set.
TEST(KernelSets, EveryProgramGivesTheSameBytesOnEverySet) {
  const std::string records = randomBytes(100 * 512 + 300);
  const std::string text = textLines(400'000);
  std::vector<std::string> typed;
  for (std::size_t at = 0; typed.size() < 40; at = text.find("\r\n", at) + 2) {
    typed.push_back(text.substr(at, text.find("\r\n", at) - at));
  }
  typed.push_back(std::string(600, 'x') + "\ty");  // comes in pieces of 255
  struct Case {
    std::string name;
    bool binary;
    std::vector<std::string> keyboard;
    std::string input, bytes, output;
  };
  const std::vector<Case> cases = {
      {"KVELTAR1, character mode", true, kveltar1("C", "out.bin", "in.bin", "E"), "in.bin", records, "out.bin"},
      {"KVELTAR1, bit mode, decode", true, kveltar1("B", "out.bin", "in.bin", "D"), "in.bin", records, "out.bin"},
      {"KVELTAR1, bit mode, in place", true, kveltar1("B", "in.bin", "in.bin", "E"), "in.bin", records, "in.bin"},
      {"KVELTAR2, a file", false, kveltar2("out.txt", "in.txt", "e"), "in.txt", text, "out.txt"},
      {"KVELTAR2, a file onto the screen", false, kveltar2("CON:", "in.txt", "e"), "in.txt", text, "CON:"},
      {"KVELTAR2, typed at the console", false, kveltar2Typed("out.txt", typed), "", "", "out.txt"},
  };
  const auto run = [](const Case& c, const Kernels& kernels) {
    return c.binary ? runOn<BinaryProgram>(kernels, c.keyboard, c.input, c.bytes, c.output)
                    : runOn<TextProgram>(kernels, c.keyboard, c.input, c.bytes, c.output);
  };
  for (const Case& c : cases) {
    const Files plain = run(c, plainKernels());
    for (const Kernels* set : kernelSets()) {
      if (set == &plainKernels()) continue;
      const Files other = run(c, *set);
      expectSameFiles(plain, other, c.name + " on " + set->name);
      EXPECT_TRUE(plain.screen == other.screen) << c.name << " on " << set->name << ": the screen differs";
    }
  }
}

}  // namespace
}  // namespace qz::testing
