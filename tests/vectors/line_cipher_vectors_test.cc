// The line cipher checked against the vectors of the separate reference
// implementation (reference.py, line_cipher.txt): whole runs of lines, in
// both directions, with the key set and the counters after the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Runs one direction over all lines of a case from its start key set: encode
// takes the plain column to the cipher column, decode the cipher column to the
// decoded column.
void runDirection(const LineCase& c, Direction direction, const std::string& expectedOutput) {
  const std::size_t in = direction == Direction::Encode ? 1 : 2;
  const std::size_t out = direction == Direction::Encode ? 2 : 3;
  KeySet keys = c.start;
  LineCipherState state;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    std::string line = fromHex(c.lines[i].at(in));
    lineCipher(line, direction, DebugStatistics{c.debug}, keys, state);
    EXPECT_EQ(toHex(line), c.lines[i].at(out)) << "line " << i + 1;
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
    runDirection(c, Direction::Encode, c.encodeOutput);
  }
}

TEST(LineCipherVectors, DecodeRuns) {
  for (const LineCase& c : loadCases()) {
    SCOPED_TRACE(c.name);
    runDirection(c, Direction::Decode, c.decodeOutput);
  }
}

}  // namespace
}  // namespace qz::vectors
