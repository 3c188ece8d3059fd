/*
 * Makes the draws of laid-out lines, and takes a single line through the line cipher. The draw
 * engine hands back draws in ranges that need not match line boundaries, and a hand-over object
 * sorts them into the two arrays that the core reads. A single line is copied into a local layout,
 * given its draws by the engine or by chained draws one at a time, transformed there and copied
 * back. Both ways use the draws in the same order, all of a line's shuffle and then all of its
 * substitution, because the key set advances as they are made.
 */
#include "textcipher/line_cipher.h"

#include <algorithm>
#include <stdexcept>

#include "keys/generator.h"
#include "platform/files.h"
#include "run/secure_zero.h"
#include "schedule/use_tally.h"

namespace qz {

LineCipherState::LineCipherState() {
  // Starting from the identity, the first line's fixed points T(p) = p count as coincidences of
  // both kinds.
  for (int i = 0; i <= 256; ++i) previous[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
}

void LineCipherState::wipe() {
  secureZero(table);
  secureZero(previous);
  secureZero(counts.b);
  secureZero(counts.c);
}

namespace {

// The draws of laid-out lines, line i's shuffle then its substitution, one
// line after another: so the draws of line i start at twice the characters
// before it, and the lines' starts are the whole plan.
class LineDraws final : public HandOver {
 public:
  LineDraws(const std::uint32_t* start, std::size_t lines, std::uint8_t* shuffles, std::uint8_t* draws,
            const KeySet& keys, const Kernels& kernels)
      : start_(start),
        lines_(lines),
        shuffles_(shuffles),
        draws_(draws),
        kernels_(kernels),
        nB_(static_cast<std::uint64_t>(keys.nB)),
        nC_(static_cast<std::uint64_t>(keys.nC)) {}

  // Takes draws u .. v - 1, which may begin or end inside a line. With starts 0, 5, 9 (lines of 3
  // and 2 characters), draws 2 to 7 split into one shuffle draw for shuffles[2], three
  // substitution draws for draws[0..2] and two shuffle draws for shuffles[5..6].
  void operator()(std::uint64_t u, std::uint64_t v, std::uint32_t* states, const std::uint8_t* js,
                  const std::uint8_t* ks, UseTally& tally) const override {
    kernels_.reduceStates(states, static_cast<std::size_t>(v - u));
    // The line of draw u: the last whose draws start at or before it.
    std::size_t i = lineOf(u);
    for (std::uint64_t x = u; x < v;) {
      const std::uint64_t first = firstDraw(i);
      const std::uint64_t length = start_[i + 1] - start_[i] - 2;
      // Also steps over empty lines, which own no draws and share their first draw with the line
      // after.
      if (x >= first + 2 * length) {
        ++i;
        continue;
      }
      const auto at = static_cast<std::size_t>(x - u);
      if (x < first + length) {
        const auto n = static_cast<std::size_t>(std::min(v, first + length) - x);
        kernels_.drawsOf(states + at, n, length, shuffles_ + start_[i] + (x - first));
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(std::min(v, first + 2 * length) - x);
        // Only substitution draws are tallied; shuffle draws leave the B and C use counts alone.
        tally.add(js + at, ks + at, n, nB_, nC_);
        kernels_.drawsOf(states + at, n, kPrintable, draws_ + start_[i] + (x - first - length));
        x += n;
      }
    }
  }

 private:
  std::uint64_t firstDraw(std::size_t i) const { return 2 * (std::uint64_t{start_[i]} - 2 * i); }
  // Needs at least one line, which drawLines ensures by returning early on none.
  std::size_t lineOf(std::uint64_t u) const {
    std::size_t lo = 0, hi = lines_;  // the answer lies in [lo, hi)
    while (hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (firstDraw(mid) <= u) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  const std::uint32_t* start_;
  std::size_t lines_;
  std::uint8_t* shuffles_;
  std::uint8_t* draws_;
  const Kernels& kernels_;
  std::uint64_t nB_, nC_;
};

// One line laid out as the core takes it, with room for its draws; all of
// it overwritten when it goes.
struct OneLine {
  char text[kMaxLine + 2];
  std::uint32_t start[2];
  std::uint8_t shuffles[kMaxLine + 2];
  // The two spare places are written by cipherLines, which zeroes the draws under the CR LF.
  std::uint8_t draws[kMaxLine + 2];
  int length;

  explicit OneLine(const std::string& line) : start{0, static_cast<std::uint32_t>(line.size() + 2)} {
    // Checked before the copy, since text has no room for more.
    if (line.size() > kMaxLine) throw std::length_error("a line of the line cipher holds at most 255 characters");
    length = static_cast<int>(line.size());
    std::copy_n(line.data(), line.size(), text);
    text[line.size()] = '\r';
    text[line.size() + 1] = '\n';
  }
  ~OneLine() {
    secureZero(text, sizeof text);
    secureZero(shuffles, sizeof shuffles);
    secureZero(draws, sizeof draws);
  }
  OneLine(const OneLine&) = delete;
  OneLine& operator=(const OneLine&) = delete;
};

// The line from its draws through the core; its table kept in the state,
// the counters added to the state's.
void transform(std::string& line, OneLine& one, Direction direction, DebugStatistics debug, const Kernels& kernels,
               LineCipherState& state) {
  std::array<std::uint64_t, 256> output{};
  // Kept is passed whatever the caller chose: it makes the core leave the table T in shuffles,
  // which the next steps read.
  cipherLines(one.text, one.start, 0, 1, one.shuffles, one.draws, direction, DebugStatistics::Kept, kernels,
              output);
  // Entries past this line's length keep what an earlier, longer line left.
  for (int p = 1; p <= one.length; ++p) state.table[static_cast<std::size_t>(p)] = one.shuffles[p - 1];
  if (debug == DebugStatistics::Kept) countCoincidences(one.shuffles, one.length, state.previous, state.debug);
  for (std::size_t v = 0; v < output.size(); ++v) {
    if (output[v] != 0) addCount(state.counts.output[v], output[v]);
  }
  std::copy_n(one.text, one.length, line.data());
}

}  // namespace

void drawLines(DrawEngine& engine, KeySet& keys, const std::uint32_t* start, std::size_t lines,
               std::uint8_t* shuffles, std::uint8_t* draws, UseCounts* counts) {
  if (lines == 0) return;
  const LineDraws handOver(start, lines, shuffles, draws, keys, engine.kernels());
  // With starts 0, 5, 9 this is 9 - 4 = 5 characters, so 10 draws.
  const std::uint64_t characters = std::uint64_t{start[lines]} - 2 * std::uint64_t{lines};
  engine.draw(keys, 2 * characters, handOver, counts);
}

void lineCipher(std::string& line, Direction direction, DebugStatistics debug, DrawEngine& engine, KeySet& keys,
                LineCipherState& state) {
  // An empty line uses no draws, so the key set and the state stay as they were.
  if (line.empty()) return;
  OneLine one(line);
  drawLines(engine, keys, one.start, 1, one.shuffles, one.draws, &state.counts);
  transform(line, one, direction, debug, engine.kernels(), state);
}

void lineCipher(std::string& line, Direction direction, DebugStatistics debug, KeySet& keys,
                LineCipherState& state) {
  if (line.empty()) return;
  OneLine one(line);
  const auto length = static_cast<std::uint64_t>(one.length);
  // This loop must finish before the substitution loop starts; interleaving them would give each
  // draw a different place in the chain and break agreement with the engine.
  for (int p = 0; p < one.length; ++p) one.shuffles[p] = static_cast<std::uint8_t>(chainedDraw(keys, length).r);
  for (int i = 0; i < one.length; ++i) {
    one.draws[i] = static_cast<std::uint8_t>(countingChainedDraw(keys, state.counts, kPrintable).r);
  }
  transform(line, one, direction, debug, plainKernels(), state);
}

}  // namespace qz
