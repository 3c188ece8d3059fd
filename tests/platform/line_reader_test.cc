// Text lines from a byte stream: NUL bytes are dropped as if the stream did
// not hold them, CR, CR LF and a lone LF end a line, a longer line comes in
// pieces of 255 (a piece of exactly 255 keeps the line end right after it),
// a last line may lack its end. Each
// stream is read with buffers of many sizes, so that every line end and
// every piece falls on a refill; one line at a time, and many lines at once
// within limits of characters and lines, against the rules applied to the
// whole stream at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/line_reader.h"
#include "platform/line_rules.h"
#include "run/error_stop.h"

namespace qz {
namespace {

// A reader of the stream, refilled `piece` bytes at a time at most; a
// refill after `failAfter` bytes throws.
struct Stream {
  explicit Stream(std::string bytes, std::size_t buffer, std::size_t piece = SIZE_MAX,
                  std::size_t failAfter = SIZE_MAX)
      : data(std::move(bytes)),
        reader(
            [this, piece, failAfter](std::span<char> out) {
              if (offset >= failAfter) throw ErrorStop("Device I/O error");
              const std::size_t n = std::min({out.size(), piece, data.size() - offset, failAfter - offset});
              std::memcpy(out.data(), data.data() + offset, n);
              offset += n;
              return n;
            },
            buffer) {}
  std::string data;
  std::size_t offset = 0;
  LineReader reader;
};

std::vector<std::string> oneAtATime(LineReader& reader) {
  std::vector<std::string> lines;
  while (!reader.atEnd()) lines.push_back(reader.readLine());
  return lines;
}

// Many at a time, `characters` and `lines` at most per call.
std::vector<std::string> manyAtATime(LineReader& reader, std::size_t characters, std::size_t lines) {
  std::vector<std::string> all;
  while (!reader.atEnd()) {
    std::string text;
    std::vector<std::uint32_t> ends = {0};
    reader.readLines(text, ends, characters, lines);
    if (ends.size() < 2) {
      ADD_FAILURE() << "no line added";
      break;
    }
    EXPECT_LE(ends.size() - 1, lines);
    EXPECT_EQ(ends.back(), text.size());
    // Stops only once the characters are reached or the lines are many enough.
    if (!reader.atEnd()) {
      EXPECT_TRUE(ends.size() - 1 == lines || text.size() >= characters);
    }
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) all.push_back(text.substr(ends[i], ends[i + 1] - ends[i]));
  }
  return all;
}

struct LineCase {
  const char* name;
  std::string stream;
  // The lines written out by hand, where the case pins the rules themselves.
  std::optional<std::vector<std::string>> lines = std::nullopt;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }
std::string nuls(std::size_t n) { return std::string(n, '\0'); }

using Lines = std::vector<std::string>;

std::vector<LineCase> lineCases() {
  const std::string full = repeat('a', 255);
  return {
      {"Empty", ""},
      {"CrLf", "one\r\ntwo\r\n"},
      {"LoneLf", "one\ntwo\nthree"},
      {"LoneCr", "one\rtwo\r"},
      {"CrCrLf", "one\r\r\ntwo"},
      {"LfCr", "one\n\rtwo"},
      {"EmptyLines", "\r\n\r\n\n\r"},
      {"NoLineEnd", "last line"},
      {"Full", full},
      {"FullCrLf", full + "\r\nnext"},
      {"FullLf", full + "\nnext"},
      {"FullCr", full + "\rnext"},
      {"FullCrCrLf", full + "\r\r\nnext"},
      {"FullThenText", full + "b\r\n"},
      {"TwoPieces", repeat('a', 510) + "\r\n"},
      {"PiecesAndRest", repeat('a', 600) + "\n" + repeat('b', 254) + "\r\n" + repeat('c', 256)},
      {"HighBytes", "\xff\xfe\x01\x1b[0m\t\r\n\x7f"},
      // NULs are dropped as if the stream did not hold them.
      {"NulDropped", "a" + nuls(1) + "b" + nuls(2) + "c\r\n" + nuls(1) + "\r\n" + nuls(1), Lines{"abc", ""}},
      {"OnlyNuls", nuls(3), Lines{}},
      {"NulsAtTheEnd", "one\r\n" + nuls(2), Lines{"one"}},
      {"NulLineBetweenLines", "one\r\n" + nuls(1) + "\r\ntwo", Lines{"one", "", "two"}},
      {"CrNulLf", "one\r" + nuls(1) + "\ntwo", Lines{"one", "two"}},
      {"FullNulCrLf", full + nuls(1) + "\r\nB\r\n", Lines{full, "B"}},
      {"FullNulLf", full + nuls(1) + "\nB", Lines{full, "B"}},
      {"FullNulCr", full + nuls(1) + "\rB", Lines{full, "B"}},
      {"FullManyNulsCrLf", full + nuls(300) + "\r\nB", Lines{full, "B"}},
      {"FullCrNulsLf", full + "\r" + nuls(2) + "\nB", Lines{full, "B"}},
      {"FullNulsCrNulsLf", full + nuls(2) + "\r" + nuls(3) + "\n" + nuls(1) + "B", Lines{full, "B"}},
      {"FullNulsAtTheEnd", full + nuls(2), Lines{full}},
      {"FullNulsThenText", full + nuls(2) + "b\r\n", Lines{full, "b"}},
      {"NulsInFull", repeat('a', 100) + nuls(5) + repeat('a', 155) + "\r\nx", Lines{full, "x"}},
      {"NulsInAPiece", repeat('a', 200) + nuls(100) + repeat('b', 100) + "\r\n",
       Lines{repeat('a', 200) + repeat('b', 55), repeat('b', 45)}},
  };
}

class LineReaderCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderCase, SameLinesAsTheWholeStream) {
  const LineCase& c = GetParam();
  const std::vector<std::string> want = testing::wholeStreamLines(c.stream);
  if (c.lines) {
    ASSERT_EQ(want, *c.lines) << "the rules themselves";
  }
  for (const std::size_t buffer : {1u, 2u, 3u, 15u, 16u, 17u, 254u, 255u, 256u, 257u, 65536u}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE("buffer " + std::to_string(buffer) + " piece " + std::to_string(piece));
      Stream one(c.stream, buffer, piece);
      EXPECT_EQ(oneAtATime(one.reader), want);
      for (const auto& [characters, lines] : {std::pair<std::size_t, std::size_t>{1, 1000}, {2, 1000}, {256, 1000},
                                              {1u << 17, 1000}, {1u << 17, 1}, {1u << 17, 2}, {300, 3}}) {
        Stream many(c.stream, buffer, piece);
        EXPECT_EQ(manyAtATime(many.reader, characters, lines), want) << characters << " " << lines;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, LineReaderCase, ::testing::ValuesIn(lineCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random streams thick with line ends, NULs and long runs.
TEST(LineReader, RandomStreams) {
  std::mt19937 rng(255);
  for (int n = 0; n < 300; ++n) {
    std::string stream;
    const std::size_t size = rng() % 2000;
    while (stream.size() < size) {
      const auto kind = rng() % 10;
      if (kind == 0) stream += '\r';
      if (kind == 1) stream += '\n';
      if (kind == 2) stream += '\0';
      if (kind == 3) stream += "\r\n";
      if (kind >= 4) stream += std::string(kind == 9 ? 250 + rng() % 10 : rng() % 40, static_cast<char>('a' + kind));
    }
    const std::vector<std::string> want = testing::wholeStreamLines(stream);
    const std::size_t buffer = 1 + rng() % 300;
    Stream one(stream, buffer);
    ASSERT_EQ(oneAtATime(one.reader), want) << n;
    Stream many(stream, buffer, 1 + rng() % 100);
    ASSERT_EQ(manyAtATime(many.reader, 1 + rng() % 600, 1 + rng() % 20), want) << n;
  }
}

TEST(LineReader, ReadingPastTheEndStops) {
  Stream s("one\r\n", 16);
  std::string text;
  std::vector<std::uint32_t> ends = {0};
  s.reader.readLines(text, ends, 100, 100);
  EXPECT_EQ(text, "one");
  s.reader.readLines(text, ends, 100, 100);  // nothing more to add
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_THROW(s.reader.readLine(), ErrorStop);
}

// A read that fails: the lines before it are delivered, the line it cut short
// is not, and the failure is the read's own.
TEST(LineReader, AFailedReadKeepsTheWholeLinesBeforeIt) {
  for (const std::size_t buffer : {1u, 4u, 64u}) {
    Stream s("one\r\ntwo\r\nthree\r\n", buffer, SIZE_MAX, 12);  // fails within "three"
    std::string text;
    std::vector<std::uint32_t> ends = {0};
    try {
      s.reader.readLines(text, ends, 1000, 1000);
      FAIL() << "no failure";
    } catch (const ErrorStop& stop) {
      EXPECT_STREQ(stop.what(), "Device I/O error");
    }
    EXPECT_EQ(text, "onetwo");
    EXPECT_EQ(ends, (std::vector<std::uint32_t>{0, 3, 6}));
  }
}

// The lines of a text input that has only readLine, many at a time.
class ListedLines final : public TextInput {
 public:
  explicit ListedLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool atEnd() override { return next_ == lines_.size(); }
  std::string readLine() override {
    if (atEnd()) throw ErrorStop(msg::kInputPastEnd);
    return lines_[next_++];
  }
  void close() override {}

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

TEST(TextInput, ReadsManyLinesThroughReadLine) {
  ListedLines input({"ab", "", "cde", "f"});
  std::string text;
  std::vector<std::uint32_t> ends = {0};
  input.readLines(text, ends, 3, 10);  // stops once 3 characters are there
  EXPECT_EQ(text, "abcde");
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{0, 2, 2, 5}));
  input.readLines(text, ends, 100, 10);
  EXPECT_EQ(text, "abcdef");
  EXPECT_EQ(ends.back(), 6u);
  EXPECT_TRUE(input.atEnd());
}

}  // namespace
}  // namespace qz
