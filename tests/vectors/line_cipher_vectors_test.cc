// The line cipher checked against the vectors of the separate reference
// implementation (reference.py, line_cipher.txt): whole runs of lines, in
// both directions, with the key set and the counters after the run. Each
// case runs the way the programs run it, besides the one chained draw after
// another: typed at the console (a line's draws from the engine) and read
// from a file (the batches), on one thread and on three, on every kernel
// set the machine has.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernels.h"
#include "posix/process_signals.h"
#include "schedule/draw_engine.h"
#include "support/bytes_text_input.h"
#include "textcipher/line_batch.h"
#include "textcipher/line_cipher.h"
#include "vectors/vector_file.h"

namespace qz::vectors {
namespace {

struct LineCase {
  std::string name;
  bool debug = false;
  KeySet start;
  std::vector<Words> lines;  // line <plain> <cipher> <decoded>
  std::string end;
  Words debugCounters;
  std::string bcounts, ccounts, encodeOutput, decodeOutput;
};

std::vector<LineCase> loadCases() {
  std::vector<LineCase> cases;
  for (const Words& w : readVectorFile("line_cipher.txt")) {
    const std::string& tag = w[0];
    if (tag == "case") {
      cases.push_back({});
      cases.back().name = w.at(1);
      continue;
    }
    if (tag == "endcase") continue;
    LineCase& c = cases.back();
    if (tag == "debug") c.debug = w.at(1) == "1";
    if (tag == "start") c.start = keysFrom(w);
    if (tag == "line") c.lines.push_back(w);
    if (tag == "end") c.end = keysText(keysFrom(w));
    if (tag == "debug_counters") c.debugCounters = w;
    if (tag == "bcounts") c.bcounts = joined(w);
    if (tag == "ccounts") c.ccounts = joined(w);
    if (tag == "encode_output") c.encodeOutput = joined(w);
    if (tag == "decode_output") c.decodeOutput = joined(w);
  }
  return cases;
}

// How a case's lines go through the cipher.
enum class Way { OneDrawAtATime, Console, File };

struct Path {
  Way way;
  int threads = 1;
  const Kernels* kernels = nullptr;
};

std::vector<Path> paths() {
  std::vector<Path> all = {{Way::OneDrawAtATime}};
  for (const Kernels* set : kernelSets()) {
    for (const int threads : {1, 3}) {
      all.push_back({Way::Console, threads, set});
      all.push_back({Way::File, threads, set});
    }
  }
  return all;
}

std::string pathName(const Path& p) {
  if (p.way == Way::OneDrawAtATime) return "one chained draw after another";
  return std::string(p.way == Way::Console ? "console" : "file") + ", " + std::to_string(p.threads) +
         " threads, kernels " + std::string(p.kernels->name);
}


ProcessSignals endingSignals;

// The lines through the cipher along the path, from the key set and state
// given, which they advance.
std::vector<std::string> transformed(const Path& path, std::vector<std::string> lines, Direction direction,
                                     DebugStatistics debug, KeySet& keys, LineCipherState& state) {
  if (path.way == Way::OneDrawAtATime) {
    for (std::string& line : lines) lineCipher(line, direction, debug, keys, state);
    return lines;
  }
  DrawEngine engine(path.threads, endingSignals, DrawEngine::Tuning{}, *path.kernels);
  if (path.way == Way::Console) {
    for (std::string& line : lines) lineCipher(line, direction, debug, engine, keys, state);
    return lines;
  }
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  testing::BytesTextInput input(bytes);
  std::vector<std::string> out;
  LineBatch batch(engine);
  batch.run(input, direction, debug, keys, state, [&](std::string_view line) { out.emplace_back(line); });
  return out;
}

// Runs one direction over all lines of a case from its start key set: encode
// takes the plain column to the cipher column, decode the cipher column to the
// decoded column.
void runDirection(const LineCase& c, Direction direction, const std::string& expectedOutput, const Path& path) {
  SCOPED_TRACE(pathName(path));
  const std::size_t in = direction == Direction::Encode ? 1 : 2;
  const std::size_t out = direction == Direction::Encode ? 2 : 3;
  KeySet keys = c.start;
  LineCipherState state;
  std::vector<std::string> lines;
  for (const Words& w : c.lines) lines.push_back(fromHex(w.at(in)));
  lines = transformed(path, lines, direction, DebugStatistics{c.debug}, keys, state);
  ASSERT_EQ(lines.size(), c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(toHex(lines[i]), c.lines[i].at(out)) << "line " << i + 1;
  }
  EXPECT_EQ(keysText(keys), c.end);
  EXPECT_EQ(state.debug.transpositions, std::stof(c.debugCounters.at(1)));
  EXPECT_EQ(state.debug.coincidencesT1, std::stof(c.debugCounters.at(2)));
  EXPECT_EQ(state.debug.coincidencesT2, std::stof(c.debugCounters.at(3)));
  EXPECT_EQ(countsText(state.counts.b, keys.nB), c.bcounts);
  EXPECT_EQ(countsText(state.counts.c, keys.nC), c.ccounts);
  EXPECT_EQ(outputText(state.counts.output), expectedOutput);
}

TEST(LineCipherVectors, EncodeRuns) {
  const std::vector<LineCase> cases = loadCases();
  ASSERT_GE(cases.size(), 3u);
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Path& path : paths()) runDirection(c, Direction::Encode, c.encodeOutput, path);
  }
}

TEST(LineCipherVectors, DecodeRuns) {
  for (const LineCase& c : loadCases()) {
    SCOPED_TRACE(c.name);
    for (const Path& path : paths()) runDirection(c, Direction::Decode, c.decodeOutput, path);
  }
}

}  // namespace
}  // namespace qz::vectors
