// The lines cut from bytes against the whole stream's lines one byte after
// another (tests/platform/line_rules.h): in one stretch, in stretches cut
// anywhere and joined by their summaries (as the threads of a batch do),
// and in buffers that end anywhere, a line carried from one to the next.

#include "textcipher/line_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/line_rules.h"

namespace qz {
namespace {

// The line scan the programs run (the plain one in a build with
// QZ_KERNELS=plain); every set's scan is checked against the plain one in
// tests/kernels.
const Kernels& scan() { return kernels(); }

// Streams that hold every line end, NULs everywhere (between CR and LF
// too), and lines just below, at and above 255 and its multiples.
std::vector<std::string> sampleStreams() {
  using namespace std::string_literals;
  std::vector<std::string> streams = {"", "\0"s, "\n", "\r", "\r\n", "\n\r", "a", "a\r", "\r\0\n"s,
                                      std::string(255, 'x'), std::string(255, 'x') + "\r\n",
                                      std::string(255, 'x') + "\n\n", std::string(510, 'y') + "\r\r\n",
                                      std::string(256, 'z') + "\0\n"s, std::string(255, 'w') + "\0\r\0\n"s};
  std::mt19937 rng(2026);
  const char pieces[][4] = {"\r\n", "\n", "\r", "\0", "\r\0\n", "\n\r", "\r\r"};
  for (int n = 0; n < 60; ++n) {
    std::string s;
    const int parts = 1 + static_cast<int>(rng() % 40);
    for (int p = 0; p < parts; ++p) {
      const auto kind = rng() % 8;
      const std::size_t length = kind == 0   ? 255 * (1 + rng() % 2) - 1 + rng() % 3
                                 : kind == 1 ? 255 + rng() % 400
                                             : rng() % 30;
      for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(rng() % 20 == 0 ? 0 : 32 + rng() % 95);
      const auto end = rng() % 8;
      if (end < 7) s.append(pieces[end], end == 3 ? 1 : end == 4 ? 3 : std::char_traits<char>::length(pieces[end]));
    }
    streams.push_back(s);
  }
  return streams;
}

// The bytes with kCutSlack spare after them, as a buffer holds them.
std::string withSlack(std::string_view bytes) { return std::string(bytes) + std::string(kCutSlack, 'S'); }

struct Laid {
  std::string text;
  std::vector<std::uint32_t> start;
};

// The laid-out lines back as lines, checking that each ends in CR LF.
std::vector<std::string> linesOf(const Laid& laid, std::uint64_t lines) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < lines; ++i) {
    const std::uint32_t from = laid.start[i], to = laid.start[i + 1];
    EXPECT_EQ(laid.text.substr(to - 2, 2), "\r\n") << "line " << i;
    out.push_back(laid.text.substr(from, to - 2 - from));
  }
  return out;
}

Laid room(std::size_t bytes) {
  return Laid{std::string(3 * bytes + 3 * kMaxLine + 8, '?'), std::vector<std::uint32_t>(bytes + 8, 0)};
}

TEST(LineCut, OneStretchGivesTheLinesOfTheWholeStream) {
  for (const std::string& stream : sampleStreams()) {
    Laid laid = room(stream.size());
    CutState s;
    const std::string bytes = withSlack(stream);
    cut(bytes.data(), stream.size(), s, laid.text.data(), laid.start.data(), scan());
    endLine(s, laid.text.data(), laid.start.data());
    EXPECT_EQ(linesOf(laid, s.lines), testing::wholeStreamLines(stream));
  }
}

// Cut into stretches at every place (two stretches) and at random places
// (many), each summarized alone: the states the summaries give are those of
// the cut one stretch after another, and the stretches cut from them lay
// out the same lines.
TEST(LineCut, StretchesJoinedByTheirSummaries) {
  std::mt19937 rng(7);
  for (const std::string& stream : sampleStreams()) {
    const std::string bytes = withSlack(stream);
    std::vector<std::vector<std::size_t>> cuts;
    for (std::size_t at = 0; at <= std::min<std::size_t>(stream.size(), 600); ++at) cuts.push_back({0, at, stream.size()});
    for (int n = 0; n < 20; ++n) {
      std::vector<std::size_t> c = {0, stream.size()};
      for (int k = 0; k < 1 + n % 9; ++k) c.push_back(stream.empty() ? 0 : rng() % stream.size());
      std::sort(c.begin(), c.end());
      cuts.push_back(c);
    }
    for (const auto& c : cuts) {
      // Every starting state a stretch may meet: after a line end, within a
      // line, after a line of 255, after a CR.
      for (const CutState from : {CutState{}, CutState{.characters = 3, .partial = 3, .begun = true},
                                  CutState{.characters = 0, .partial = 0, .begun = true},
                                  CutState{.characters = 0, .partial = 0, .begun = false, .afterCR = true}}) {
        std::vector<CutState> states = {from};
        for (std::size_t t = 0; t + 1 < c.size(); ++t) {
          const std::string part = withSlack(std::string_view(stream).substr(c[t], c[t + 1] - c[t]));
          const CutState got = after(states.back(), summarize(part.data(), c[t + 1] - c[t], scan()));
          CutState one = states.back();
          Laid scratch = room(stream.size());
          cut(part.data(), c[t + 1] - c[t], one, scratch.text.data(), scratch.start.data(), scan());
          ASSERT_EQ(got.characters, one.characters);
          ASSERT_EQ(got.lines, one.lines);
          ASSERT_EQ(got.partial, one.partial);
          ASSERT_EQ(got.begun, one.begun);
          ASSERT_EQ(got.afterCR, one.afterCR);
          states.push_back(got);
        }
        if (from.partial != 0 || from.begun || from.afterCR) continue;
        // From the start of the stream: the stretches, each cut on its own
        // from its state, lay out the whole stream's lines.
        Laid laid = room(stream.size());
        for (std::size_t t = 0; t + 1 < c.size(); ++t) {
          CutState here = states[t];
          cut(bytes.data() + c[t], c[t + 1] - c[t], here, laid.text.data(), laid.start.data(), scan());
        }
        CutState last = states.back();
        endLine(last, laid.text.data(), laid.start.data());
        ASSERT_EQ(linesOf(laid, last.lines), testing::wholeStreamLines(stream));
      }
    }
  }
}

// Where a batch ends for the line ends it has room for, against the count
// one byte after another: line ends before, at and after the edges of the
// blocks counted at once, and fewer than asked for.
TEST(LineCut, AfterLineEndsAgainstTheCountByteByByte) {
  auto byteByByte = [](const std::string& bytes, std::size_t most) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      seen += bytes[i] == '\r' || bytes[i] == '\n' ? 1 : 0;
      if (seen == most) return i + 1;
    }
    return bytes.size();
  };
  std::mt19937 rng(4096);
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 8191, 8192, 8193, 20000}) {
    for (const int oneIn : {2, 50, 5000}) {  // a line end in so many bytes
      std::string bytes(size, 'a');
      for (char& c : bytes) {
        if (rng() % oneIn == 0) c = rng() % 2 == 0 ? '\r' : '\n';
      }
      const auto ends = static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(),
                                                              [](char c) { return c == '\r' || c == '\n'; }));
      for (std::size_t most = 1; most <= ends + 1; most += 1 + ends / 50) {
        EXPECT_EQ(afterLineEnds(bytes.data(), bytes.size(), most), byteByByte(bytes, most))
            << size << " bytes, a line end in " << oneIn << ", at most " << most;
      }
      for (const std::size_t at : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
        if (at > size) continue;
        std::string edge(size, 'b');
        edge[at - 1] = '\n';  // the only line end, at a block's edge
        EXPECT_EQ(afterLineEnds(edge.data(), edge.size(), 1), at) << size << " bytes, the end at " << at;
        EXPECT_EQ(afterLineEnds(edge.data(), edge.size(), 2), size);
      }
    }
  }
}

}  // namespace
}  // namespace qz
