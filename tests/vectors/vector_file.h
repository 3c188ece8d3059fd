/*
 * Turns vector files into lists of words and converts those words to and from the values the tests
 * compare. Expected values are mostly parsed and then printed again by the same helper that prints
 * the actual ones, so both sides have one text form and a mismatch shows the whole value. Key sets
 * and use counts are numbered from 1, so index 0 of those arrays is neither read nor printed.
 * Failed expectations here are recorded without stopping the caller, while a word that is not a
 * number throws.
 */
#pragma once
// Reading the known-answer vector files written by reference.py: lines of
// blank-separated words, '#' lines are comments.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keys/key_set.h"

namespace qz::vectors {

using Words = std::vector<std::string>;

inline std::vector<Words> readVectorFile(const std::string& name) {
  // The directory comes from a macro set by the build, so the tests do not depend on the working
  // directory.
  const std::string path = std::string(QZ_TEST_SOURCE_DIR) + "/vectors/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<Words> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Words w;
    for (std::string word; words >> word;) w.push_back(word);
    lines.push_back(std::move(w));
  }
  EXPECT_FALSE(lines.empty()) << path;
  return lines;
}

// "-" stands for no bytes.
inline std::string fromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  // Two digits make one byte: "0aff" gives 0x0a and 0xff.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

template <typename Bytes>
std::string toHex(const Bytes& bytes) {
  // Mirrors `fromHex`, so empty data also survives the round trip.
  if (bytes.empty()) return "-";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : bytes) {
    // Where plain char is signed, 0xff would arrive as -1 and give a negative index into the
    // digits without this cast.
    const auto v = static_cast<std::uint8_t>(byte);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
  return out;
}

inline std::uint64_t number(const std::string& word) { return std::stoull(word); }

inline float floatFromBits(const std::string& hex) {
  // The word is the IEEE bit pattern in hex, so no decimal rounding comes in: "3f800000" is 1.0.
  return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
}

// Comparing bits tells 0.0 from -0.0, which compare equal as floats.
inline std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

// Words from `first` on: nB nC A B(1..nB) C(1..nC).
inline KeySet keysFrom(const Words& w, std::size_t first = 1) {
  KeySet keys;
  keys.nB = static_cast<int>(number(w.at(first)));
  keys.nC = static_cast<int>(number(w.at(first + 1)));
  keys.a = number(w.at(first + 2));
  // With `first` = 1, nB = 2 and nC = 1, A is word 3, B is words 4 and 5 and C is word 6, seven
  // words in all, as the size check below requires.
  for (int i = 1; i <= keys.nB; ++i) keys.b[i] = number(w.at(first + 2 + i));
  for (int i = 1; i <= keys.nC; ++i) keys.c[i] = number(w.at(first + 2 + keys.nB + i));
  EXPECT_EQ(w.size(), first + 3 + keys.nB + keys.nC) << "key set line";
  return keys;
}

// The same form, so a mismatch shows the whole key set.
inline std::string keysText(const KeySet& keys) {
  std::string out = std::to_string(keys.nB) + " " + std::to_string(keys.nC) + " " +
                    std::to_string(keys.a);
  for (int i = 1; i <= keys.nB; ++i) out += " " + std::to_string(keys.b[i]);
  for (int i = 1; i <= keys.nC; ++i) out += " " + std::to_string(keys.c[i]);
  return out;
}

inline std::string joined(const Words& w, std::size_t first = 1) {
  std::string out;
  // The default start leaves out the tag in word 0; callers pass 0 to get the whole line for a
  // trace.
  for (std::size_t i = first; i < w.size(); ++i) out += (i == first ? "" : " ") + w[i];
  return out;
}

// B use counts 1..nB or C use counts 1..nC, as a line.
template <typename Count, std::size_t N>
std::string countsText(const std::array<Count, N>& counts, int size) {
  std::string out;
  for (int i = 1; i <= size; ++i) out += (i == 1 ? "" : " ") + std::to_string(counts[i]);
  return out;
}

// Output character counts as value:count pairs of the non-zero entries.
template <typename Count>
std::string outputText(const std::array<Count, 256>& counts) {
  std::string out;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    if (counts[v] == 0) continue;
    out += (out.empty() ? "" : " ") + std::to_string(v) + ":" + std::to_string(counts[v]);
  }
  return out.empty() ? "-" : out;
}

}  // namespace qz::vectors
