// The text line reader. The first byte sets the buffer size, the second how
// many piece sizes follow; the reader is refilled from the rest of the input
// in pieces of those sizes, in turn. The same bytes set the characters and
// lines that one call for many lines may stop at. The lines must be those of the
// whole stream read at once, each at most 255 characters with no NUL, CR or
// LF, and together hold every byte but the NULs and line ends; read many at a
// time, and read from the stream without its NULs, they must be the same
// lines as read one at a time.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "platform/line_reader.h"
#include "platform/line_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const auto take = [&](std::uint8_t otherwise) { return at < size ? data[at++] : otherwise; };
  const std::uint8_t bufferByte = take(255);
  const std::size_t bufferSize = bufferByte < 200 ? 1 + bufferByte : (1u << 16);
  const std::size_t pieceCount = 1 + take(0) % 8;
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < pieceCount; ++i) pieces.push_back(1 + take(255));
  const std::size_t manyCharacters = 3 * pieces.front();
  const std::size_t manyLines = 1 + (bufferByte + pieceCount) % 16;
  const std::string_view stream(reinterpret_cast<const char*>(data) + at, size - at);

  struct Source {
    std::string_view bytes;
    std::size_t offset = 0;
    std::size_t refills = 0;
    bool ended = false;
  };
  const auto readerOf = [&](Source& source) {
    return std::make_unique<qz::LineReader>(
        [&](std::span<char> out) {
          QZ_FUZZ_CHECK(!source.ended);  // never asked again after the end
          QZ_FUZZ_CHECK(!out.empty());
          const std::size_t n =
              std::min({out.size(), pieces[source.refills++ % pieces.size()], source.bytes.size() - source.offset});
          std::memcpy(out.data(), source.bytes.data() + source.offset, n);
          source.offset += n;
          source.ended = n == 0;
          return n;
        },
        bufferSize);
  };
  Source one{stream};
  const auto oneReader = readerOf(one);
  qz::LineReader& reader = *oneReader;
  const std::size_t& offset = one.offset;

  std::vector<std::string> lines;
  std::size_t characters = 0;
  while (!reader.atEnd()) {
    QZ_FUZZ_CHECK(lines.size() <= stream.size());  // every line takes a byte
    std::string line = reader.readLine();
    QZ_FUZZ_CHECK(line.size() <= qz::kMaxLine);
    QZ_FUZZ_CHECK(line.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos);
    characters += line.size();
    lines.push_back(std::move(line));
  }
  QZ_FUZZ_CHECK(offset == stream.size());
  const auto dropped = std::count_if(stream.begin(), stream.end(),
                                     [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
  QZ_FUZZ_CHECK(characters == stream.size() - static_cast<std::size_t>(dropped));
  QZ_FUZZ_CHECK(lines == qz::testing::wholeStreamLines(stream));

  // The NULs are as if the stream did not hold them: without them, the same
  // lines.
  std::string withoutNuls;
  for (const char c : stream) {
    if (c != '\0') withoutNuls += c;
  }
  Source plain{withoutNuls};
  const auto plainReader = readerOf(plain);
  std::vector<std::string> plainLines;
  while (!plainReader->atEnd()) plainLines.push_back(plainReader->readLine());
  QZ_FUZZ_CHECK(plainLines == lines);

  // Many lines at a time, cut where they lie in the buffer: the same lines.
  Source many{stream};
  const auto manyReader = readerOf(many);
  std::vector<std::string> manyAtOnce;
  while (!manyReader->atEnd()) {
    std::string text;
    std::vector<std::uint32_t> ends = {0};
    manyReader->readLines(text, ends, manyCharacters, manyLines);
    QZ_FUZZ_CHECK(ends.size() >= 2 && ends.size() - 1 <= manyLines && ends.back() == text.size());
    QZ_FUZZ_CHECK(manyReader->atEnd() || ends.size() - 1 == manyLines || text.size() >= manyCharacters);
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
      QZ_FUZZ_CHECK(ends[i] <= ends[i + 1]);
      manyAtOnce.push_back(text.substr(ends[i], ends[i + 1] - ends[i]));
    }
  }
  QZ_FUZZ_CHECK(many.offset == stream.size());
  QZ_FUZZ_CHECK(manyAtOnce == lines);

  // Reading past the end is an error stop, every time.
  for (int i = 0; i < 2; ++i) {
    bool stopped = false;
    try {
      (void)reader.readLine();
    } catch (const qz::ErrorStop& stop) {
      QZ_FUZZ_CHECK(std::string_view(stop.what()) == qz::msg::kInputPastEnd);
      stopped = true;
    }
    QZ_FUZZ_CHECK(stopped);
  }
  return 0;
}
