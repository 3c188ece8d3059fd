#include "textcipher/line_cipher.h"

#include <utility>

#include "console/numeric_text.h"
#include "keys/generator.h"
#include "run/secure_zero.h"

namespace qz {

LineCipherState::LineCipherState() {
  for (int i = 0; i <= 256; ++i) previous[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
}

void LineCipherState::wipe() {
  secureZero(table);
  secureZero(previous);
  secureZero(counts.b);
  secureZero(counts.c);
}

namespace {

constexpr int kPrintable = 95;

// Exchanges the characters at T(i) and T(i + K) for i = 1..K; its own inverse.
void pairSwap(std::string& line, const std::array<std::int16_t, 257>& t, int half) {
  for (int i = 1; i <= half; ++i) {
    std::swap(line[static_cast<std::size_t>(t[i] - 1)], line[static_cast<std::size_t>(t[i + half] - 1)]);
  }
}

}  // namespace

void lineCipher(std::string& line, Direction direction, DebugStatistics debug, KeySet& keys,
                LineCipherState& state) {
  const int length = static_cast<int>(line.size());
  if (length == 0) return;
  auto& t = state.table;

  for (int p = 1; p <= length; ++p) t[p] = static_cast<std::int16_t>(p);
  for (int p = 1; p <= length; ++p) {
    const int s = chainedDraw(keys, static_cast<std::uint64_t>(length)).r;
    std::swap(t[p], t[s]);
  }

  if (debug == DebugStatistics::Kept) {
    DebugCounters& d = state.debug;
    for (int p = 1; p <= length; ++p) {
      if (state.previous[p] == t[p]) d.coincidencesT1 += 1;
      state.previous[p] = t[p];
      if (t[p] == p) d.coincidencesT2 += 1;
    }
    d.transpositions += static_cast<float>(length);
  }

  const int half = length / 2;
  if (direction == Direction::Decode) pairSwap(line, t, half);

  for (int i = 0; i < length; ++i) {
    const int c = static_cast<unsigned char>(line[static_cast<std::size_t>(i)]);
    const int r = countingChainedDraw(keys, state.counts, kPrintable).r;
    const int x = direction == Direction::Encode ? (c - 32) + r : (c - 32) + 190 - r;
    const int coded = 32 + x % kPrintable;  // truncating remainder, as the cipher defines it
    state.counts.countOutput(static_cast<unsigned>(coded) & 255u);
    line[static_cast<std::size_t>(i)] = static_cast<char>(coded);
  }

  if (direction == Direction::Encode) pairSwap(line, t, half);
}

std::vector<std::string> debugSectionLines(const DebugCounters& debug) {
  std::vector<std::string> lines = {" ", " * Debuging Statistics", " ", " "};
  const float total = debug.transpositions;
  // With no line transposed there is nothing a coincidence could be a share
  // of: both percentages are written as 0.
  const auto percent = [total](float part) { return total == 0 ? 0.0f : part * 100.0f / total; };
  lines.push_back(zoneFilled(" Transposition count: " + numericText(total)) + " 100%");
  lines.push_back(zoneFilled("      coincidences T1 " + numericText(debug.coincidencesT1)) +
                  numericText(percent(debug.coincidencesT1)) + "%");
  lines.push_back(zoneFilled("      coincidences T2 " + numericText(debug.coincidencesT2)) +
                  numericText(percent(debug.coincidencesT2)) + "%");
  lines.push_back(" ");
  lines.push_back(" ");
  return lines;
}

}  // namespace qz
