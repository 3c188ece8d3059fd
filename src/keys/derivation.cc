/*
 * Turns fractional seeds and password text into the integer seeds of a key set. The LOW expansion
 * runs one float state through seven entries, each overwriting that state before the fills,
 * replacements or shuffles draw from it, so the order and number of steps decide the seeds. The
 * password functions sum weighted characters instead, carrying a reduced sum into the next entry
 * or chunk.
 */
#include "keys/derivation.h"

#include <utility>

#include "keys/constants.h"
#include "keys/generator.h"

namespace qz {

namespace {

// A fractional step whose draw is not used.
void step(float& z) { (void)fractionalStep(z, 1.0f); }

int draw(float& z, int range) { return fractionalStep(z, static_cast<float>(range)); }

// Fills seeds[1..count]: per seed, d = draw(1..maxSkip), d steps, one step,
// then the seed from 1 - z.
void fillGroup(std::uint64_t* seeds, int count, int maxSkip, float& z) {
  step(z);
  for (int j = 1; j <= count; ++j) {
    const int d = draw(z, maxSkip);
    for (int s = 0; s < d; ++s) step(z);
    step(z);
    seeds[j] = seedFromComplement(z);
  }
}

// Replaces 2 .. count/2 + 1 seeds, each picked by a draw, by seeds from z.
void replaceSeeds(std::uint64_t* seeds, int count, float& z) {
  step(z);
  const int replacements = draw(z, count / 2) + 1;
  // One seed may be picked twice, and the later value stays; with 47 seeds this makes 2 to 24
  // replacements.
  for (int n = 0; n < replacements; ++n) {
    const int i = draw(z, count);
    step(z);
    seeds[i] = seedFromFraction(z);
  }
}

void shuffleSeeds(std::uint64_t* seeds, int count, float& z) {
  step(z);
  // The partner is drawn from the whole range, j included, so seeds change places but none is
  // lost.
  for (int j = 1; j <= count; ++j) std::swap(seeds[j], seeds[draw(z, count)]);
}

}  // namespace

void lowDerivation(KeySet& keys, float& seed, const std::function<float(int k)>& entry) {
  keys.nB = kLowSizeB;
  keys.nC = kLowSizeC;
  float& z = seed;

  z = entry(1);
  step(z);
  step(z);
  keys.a = seedFromComplement(z);

  z = entry(2);
  fillGroup(keys.b.data(), keys.nB, 4, z);
  z = entry(3);
  fillGroup(keys.c.data(), keys.nC, 3, z);
  z = entry(4);
  replaceSeeds(keys.c.data(), keys.nC, z);
  z = entry(5);
  replaceSeeds(keys.b.data(), keys.nB, z);
  z = entry(6);
  shuffleSeeds(keys.b.data(), keys.nB, z);
  z = entry(7);
  shuffleSeeds(keys.c.data(), keys.nC, z);
}

float lowPasswordSeed(std::string_view password, int k, std::uint64_t& sum) {
  if (k == 1) sum = 0;
  for (std::size_t i = 1; i <= password.size(); ++i) {
    // Past 7 the cycle resumes at 2: character 8 takes p = 2, 13 takes 7 and 14 takes 1.
    const std::size_t p = i <= 7 ? i : (i % 7) + 1;
    sum += static_cast<unsigned char>(password[i - 1]) * kLowPasswordWeights[p - 1];
  }
  const float y = scaleToUnit(static_cast<float>(sum));
  sum %= kPasswordModulus;
  return y;
}

void highPasswordSeeds(std::string_view password, int count, std::uint64_t* seeds) {
  const std::size_t chunk = password.size() / static_cast<std::size_t>(count);
  std::uint64_t sum = 0;
  for (int j = 0; j < count; ++j) {
    const std::string_view piece = password.substr(static_cast<std::size_t>(j) * chunk, chunk);
    for (std::size_t i = 1; i <= piece.size(); ++i) {
      const std::size_t p = i <= 6 ? i : (i % 6) + 1;
      sum += static_cast<unsigned char>(piece[i - 1]) * kHighPasswordWeights[p - 1];
    }
    // Stored before the reduction, so a seed can be kModulus or more; only the carry is reduced.
    seeds[j] = sum;
    sum %= kModulus;
  }
}

}  // namespace qz
