/*
 * Cuts raw bytes into lines laid out with CR LF, in a way that lets the stretches of one buffer be
 * cut independently. summarize reads a stretch without knowing what comes before it, after folds
 * such a summary into the state at its start, and cut then writes the stretch from that known
 * state. summarize and cut share the one scan, so counting and writing follow the same rules.
 * endLine closes a last line that no line end closed.
 */
#include "textcipher/line_cut.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace qz {

namespace {

template <bool kWrite>
inline void lineEnd(CutState& s, char* text, std::uint32_t* start) {
  if constexpr (kWrite) {
    char* end = text + s.at();
    end[0] = '\r';
    end[1] = '\n';
  }
  ++s.lines;
  // The start is taken after the count goes up, so at() already includes the CR LF just laid out:
  // a first line of 2 characters has its CR LF at text[2] and text[3] and sets start[1] to 4.
  // start[0] is never set here.
  if constexpr (kWrite) start[s.lines] = static_cast<std::uint32_t>(s.at());
}

// The cut of bytes[0, n) from state s on; without kWrite only the state.
template <bool kWrite>
void scan(const char* p, std::size_t n, CutState& s, char* text, std::uint32_t* start, const Kernels& kernels) {
  std::size_t i = 0;
  while (i < n) {
    const char c = p[i];
    if (c == '\0') {
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      ++i;
      if (c == '\n' && s.afterCR) {
        s.afterCR = false;
        continue;
      }
      // A line of 255 characters has ended already and keeps this line end.
      if (!(s.begun && s.partial == 0)) lineEnd<kWrite>(s, text, start);
      s.begun = false;
      s.partial = 0;
      s.afterCR = c == '\r';
      continue;
    }
    const std::size_t r = kernels.ordinaryRun(p + i, std::min<std::size_t>(n - i, kMaxLine - s.partial));
    if constexpr (kWrite) std::memcpy(text + s.at(), p + i, r);
    s.characters += r;
    s.partial += static_cast<std::uint32_t>(r);
    s.begun = true;
    s.afterCR = false;
    i += r;
    if (s.partial == kMaxLine) {
      lineEnd<kWrite>(s, text, start);
      s.partial = 0;
    }
  }
}

}  // namespace

CutSummary summarize(const char* p, std::size_t n, const Kernels& kernels) {
  CutSummary sum;
  std::size_t i = 0;
  while (i < n && p[i] == '\0') ++i;
  if (i < n && p[i] == '\n') {
    sum.leadingLF = true;
    ++i;
  }
  while (i < n) {
    const char c = p[i];
    if (c == '\r' || c == '\n') break;
    if (c == '\0') {
      ++i;
      continue;
    }
    const std::size_t r = kernels.ordinaryRun(p + i, n - i);
    // head may pass 255 uncut, as where its lines break depends on the partial line before the
    // stretch.
    sum.head += r;
    i += r;
  }
  if (i == n) return sum;
  sum.ended = true;
  CutState fresh;
  // A LF right after this CR, even with NULs between, then ends no second line.
  fresh.afterCR = p[i] == '\r';
  ++i;
  scan<false>(p + i, n - i, fresh, nullptr, nullptr, kernels);
  sum.characters = fresh.characters;
  sum.lines = fresh.lines;
  sum.partial = fresh.partial;
  sum.begun = fresh.begun;
  sum.afterCR = fresh.afterCR;
  return sum;
}

CutState after(const CutState& before, const CutSummary& stretch) {
  CutState s = before;
  auto endOne = [&s] {
    if (!(s.begun && s.partial == 0)) ++s.lines;
    s.begun = false;
    s.partial = 0;
  };
  if (stretch.leadingLF) {
    if (!s.afterCR) endOne();
    s.afterCR = false;
  }
  if (stretch.head > 0) {
    // With partial 200 and head 400, the total of 600 ends 2 lines and leaves 90.
    const std::uint64_t total = s.partial + stretch.head;
    s.lines += total / kMaxLine;
    s.partial = static_cast<std::uint32_t>(total % kMaxLine);
    s.begun = true;
    s.afterCR = false;
    s.characters += stretch.head;
  }
  if (!stretch.ended) return s;
  endOne();
  s.characters += stretch.characters;
  s.lines += stretch.lines;
  s.partial = stretch.partial;
  s.begun = stretch.begun;
  s.afterCR = stretch.afterCR;
  return s;
}

void cut(const char* bytes, std::size_t n, CutState& state, char* text, std::uint32_t* start,
         const Kernels& kernels) {
  scan<true>(bytes, n, state, text, start, kernels);
}

void endLine(CutState& state, char* text, std::uint32_t* start) {
  // With partial 0 nothing is written: a line end or a full line of 255 has already closed the
  // line.
  if (state.partial > 0) lineEnd<true>(state, text, start);
  state.partial = 0;
  state.begun = false;
}

// Whole blocks are counted without a test for each byte (in vectors), up
// to the block that holds the last line end wanted.
std::size_t afterLineEnds(const char* bytes, std::size_t n, std::size_t most) {
  constexpr std::size_t kBlock = 4096;
  std::size_t seen = 0, i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned inBlock = 0;
    for (std::size_t j = i; j < i + kBlock; ++j) inBlock += (bytes[j] == '\r') | (bytes[j] == '\n');
    // A block that reaches the count exactly is also left to the byte loop, which finds the place
    // just after the line end wanted.
    if (seen + inBlock >= most) break;
    seen += inBlock;
  }
  for (; i < n; ++i) {
    seen += (bytes[i] == '\r') | (bytes[i] == '\n');
    if (seen == most) return i + 1;
  }
  return n;
}

}  // namespace qz
