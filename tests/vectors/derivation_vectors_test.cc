// Key derivation checked against the vectors of the separate reference
// implementation (reference.py, derivation.txt).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keys/derivation.h"
#include "keys/generator.h"
#include "vectors/vector_file.h"

namespace qz::vectors {
namespace {

std::vector<Words> lines() {
  // The file is read once, at the first call; each caller gets its own copy of the lines.
  static const std::vector<Words> kLines = readVectorFile("derivation.txt");
  return kLines;
}

// The lines that follow a group's first line, up to the next group.
std::vector<Words> groupBody(const std::vector<Words>& all, std::size_t first) {
  // Any tag other than the three body tags ends the group, so a group needs no end marker of its
  // own.
  std::vector<Words> body;
  for (std::size_t i = first + 1; i < all.size(); ++i) {
    const std::string& tag = all[i][0];
    if (tag != "entry" && tag != "keys" && tag != "last") break;
    body.push_back(all[i]);
  }
  return body;
}

TEST(DerivationVectors, FractionalStep) {
  int cases = 0;
  for (const Words& w : lines()) {
    if (w[0] != "frac") continue;
    SCOPED_TRACE(joined(w, 0));
    // `fractionalStep` changes `seed` as well as returning the draw. Words 1 and 3 are the seed's
    // bits before and after, word 2 the other argument and word 4 the draw.
    float seed = floatFromBits(w.at(1));
    const int draw = fractionalStep(seed, static_cast<float>(number(w.at(2))));
    // Seeds are compared as bit patterns, so a difference in the last binary place fails.
    EXPECT_EQ(bitsOf(seed), bitsOf(floatFromBits(w.at(3))));
    EXPECT_EQ(draw, static_cast<int>(number(w.at(4))));
    ++cases;
  }
  EXPECT_GE(cases, 5);
}

TEST(DerivationVectors, SeedsFromFractionAndScaling) {
  int cases = 0;
  for (const Words& w : lines()) {
    SCOPED_TRACE(joined(w, 0));
    if (w[0] == "seeds_of") {
      const float z = floatFromBits(w.at(1));
      EXPECT_EQ(seedFromComplement(z), number(w.at(2)));
      EXPECT_EQ(seedFromFraction(z), number(w.at(3)));
      ++cases;
    } else if (w[0] == "scale") {
      // The input here is decimal text, while the expected result is given as float bits.
      EXPECT_EQ(bitsOf(scaleToUnit(std::stof(w.at(1)))), bitsOf(floatFromBits(w.at(2))));
      ++cases;
    }
  }
  // Lines with other tags are skipped, so without this minimum a file lacking these tags would
  // pass with nothing tested.
  EXPECT_GE(cases, 10);
}

TEST(DerivationVectors, LowFromNumbers) {
  const std::vector<Words> all = lines();
  int cases = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i][0] != "low_numbers") continue;
    SCOPED_TRACE(joined(all[i], 0));
    // The tag and seven numbers, which lets `k` from 1 to 7 serve directly as the word index
    // below.
    ASSERT_EQ(all[i].size(), 8u);
    const std::vector<Words> body = groupBody(all, i);
    ASSERT_EQ(body.size(), 2u);
    std::vector<int> asked;
    KeySet keys;
    float seed = 0;
    // Records each `k` it is asked for, so the test can require that the derivation asks for 1 to
    // 7 once each and in that order.
    lowDerivation(keys, seed, [&](int k) {
      asked.push_back(k);
      return scaleToUnit(std::stof(all[i].at(static_cast<std::size_t>(k))));
    });
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(keysText(keys), keysText(keysFrom(body[0])));
    // The derivation also hands back a seed through its second argument; the "last" line holds its
    // bits.
    EXPECT_EQ(bitsOf(seed), bitsOf(floatFromBits(body[1].at(1))));
    ++cases;
  }
  EXPECT_GE(cases, 3);
}

TEST(DerivationVectors, LowFromPasswords) {
  const std::vector<Words> all = lines();
  int cases = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i][0] != "low_passwords") continue;
    SCOPED_TRACE(joined(all[i], 0));
    ASSERT_EQ(all[i].size(), 8u);
    const std::vector<Words> body = groupBody(all, i);
    // Seven "entry" lines, then the key set at index 7 and the last seed at index 8.
    ASSERT_EQ(body.size(), 9u);
    // A sum left over from before must not count: entry 1 starts from 0.
    std::uint64_t sum = 123456;
    // Eight places for seven seeds: index 0 stays unused so that the index equals `k`.
    std::vector<float> seeds(8);
    for (int k = 1; k <= 7; ++k) {
      SCOPED_TRACE("entry " + std::to_string(k));
      const Words& e = body[static_cast<std::size_t>(k - 1)];
      ASSERT_EQ(e.at(0), "entry");
      seeds[static_cast<std::size_t>(k)] =
          lowPasswordSeed(fromHex(all[i].at(static_cast<std::size_t>(k))), k, sum);
      EXPECT_EQ(bitsOf(seeds[static_cast<std::size_t>(k)]), bitsOf(floatFromBits(e.at(2))));
      EXPECT_EQ(sum, number(e.at(3)));
    }
    KeySet keys;
    float seed = 0;
    // Replays the seeds computed above, so this part checks the derivation apart from the password
    // step.
    lowDerivation(keys, seed, [&](int k) { return seeds[static_cast<std::size_t>(k)]; });
    EXPECT_EQ(keysText(keys), keysText(keysFrom(body[7])));
    EXPECT_EQ(bitsOf(seed), bitsOf(floatFromBits(body[8].at(1))));
    ++cases;
  }
  EXPECT_GE(cases, 2);
}

TEST(DerivationVectors, HighPasswords) {
  int cases = 0;
  for (const Words& w : lines()) {
    if (w[0] != "high") continue;
    const int count = static_cast<int>(number(w.at(1)));
    const std::string password = fromHex(w.at(2));
    SCOPED_TRACE("count " + std::to_string(count) + ", length " +
                 std::to_string(password.size()) + ": " + password);
    // Tag, count and password in hex, then one expected seed for each of `count`.
    ASSERT_EQ(w.size(), 3u + static_cast<std::size_t>(count));
    // One place more than asked for, filled with a marker. If the marker at index `count` has
    // changed after the call, the function wrote too far; a seed left unwritten shows up as the
    // marker too.
    std::vector<std::uint64_t> seeds(static_cast<std::size_t>(count) + 1, 0xdeadbeef);
    highPasswordSeeds(password, count, seeds.data());
    for (int j = 0; j < count; ++j) {
      EXPECT_EQ(seeds[static_cast<std::size_t>(j)], number(w.at(3 + static_cast<std::size_t>(j))))
          << "seed " << j + 1;
    }
    EXPECT_EQ(seeds[static_cast<std::size_t>(count)], 0xdeadbeefu) << "wrote past the seeds";
    ++cases;
  }
  EXPECT_GE(cases, 6);
}

}  // namespace
}  // namespace qz::vectors
