#pragma once
// The lines of a text file cut from its bytes as read, a stretch of bytes at
// a time and the stretches of one buffer on several threads. The rules are
// those of TextInput::readLine: NULs are dropped, CR, CR LF and a lone LF
// end a line, and a line of 255 characters ends there and keeps a line end
// right after it. So the lines between two line ends are the pieces of 255
// of the characters between them (one empty line where there are none):
// where a line starts depends only on the line ends before it and on how
// many characters lie between them, which a prefix over the stretches gives
// each stretch before it cuts its own.
//
// The lines are laid out as they are written: each followed by CR LF.

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"

namespace qz {

// Bytes a scan may read past the last one it looks at: a buffer cut here
// keeps them spare (any values), so that a vector load stays within it.
inline constexpr std::size_t kCutSlack = kScanSlack;

// Where the cutting stands between two bytes of the stream.
struct CutState {
  std::uint64_t characters = 0;  // characters laid out before (line ends not counted)
  std::uint64_t lines = 0;       // lines ended before
  std::uint32_t partial = 0;     // characters of the line in hand, below 255
  bool begun = false;            // the characters since the last line end are more than none
  bool afterCR = false;          // the last byte that was not a NUL is a CR: a LF next is skipped

  // Where the next character goes in the laid-out text.
  std::uint64_t at() const { return characters + 2 * lines; }
};

// What a stretch of bytes does to any state it starts in, from one pass over
// it that needs no state.
struct CutSummary {
  bool leadingLF = false;  // its first byte other than a NUL is a LF (skipped after a CR)
  std::uint64_t head = 0;  // characters after that LF and before the next line end
  bool ended = false;      // a line end follows the head
  // From the byte after that line end, starting afresh (only when ended):
  std::uint64_t characters = 0;
  std::uint64_t lines = 0;
  std::uint32_t partial = 0;
  bool begun = false;
  bool afterCR = false;
};

// The summary of bytes[0, n), scanned by the kernels' line scan; bytes[n, n
// + kCutSlack) may be read.
CutSummary summarize(const char* bytes, std::size_t n, const Kernels& kernels);
// The state after a stretch of that summary, from the state before it.
CutState after(const CutState& before, const CutSummary& stretch);

// Cuts bytes[0, n) from `state` on: each character to text[state.at()], each
// line end as CR LF after its line and the laid-out start of the line after
// it to start[lines] (the line's number after it). The state is left as it
// is after the bytes; bytes[n, n + kCutSlack) may be read.
void cut(const char* bytes, std::size_t n, CutState& state, char* text, std::uint32_t* start,
         const Kernels& kernels);

// Ends the line in hand (state.partial characters, already laid out) as the
// stream's end does.
void endLine(CutState& state, char* text, std::uint32_t* start);

// Where the n bytes hold `most` CR or LF bytes: just after the last of
// them; n when they hold fewer. A batch that would hold more line ends than
// it has room for ends there.
std::size_t afterLineEnds(const char* bytes, std::size_t n, std::size_t most);

}  // namespace qz
