/*
 * Tests two running check sums over 128-byte records, both held as whole numbers in doubles. Each
 * step multiplies the sum by a base, adds the byte plus 1 and reduces modulo a prime; the second
 * result is that remainder h times 32768 plus the number of records. Fixed values and a separate
 * 128-bit integer calculation pin the numbers, and further tests change, swap or append bytes and
 * require both sums to differ. The last tests prove the properties of the constants on which
 * detecting swapped bytes rests.
 */
#include "verify/check_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

CheckSums sumsOf(const Bytes& records) {
  // A default-constructed `CheckSums` already holds the start values, so each call begins a new
  // calculation.
  CheckSums sums;
  addRecords(sums, records);
  return sums;
}

// A 4 KB sample with every byte value, zeros included.
Bytes sample() {
  Bytes bytes(4096);
  std::uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of a generator modulo 2^32 repeat with short periods.
    b = static_cast<std::uint8_t>(x >> 24);
  }
  // 256 values at a spacing of 16 span exactly the 4096 bytes, so each value is certain to occur.
  for (std::size_t i = 0; i < 256; ++i) bytes[i * 16] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A second implementation for the tests: each byte weighed by its own power
// of the base in 128-bit integers, the start value by base^length.
std::uint64_t powerMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t prime) {
  // Operands reach about 10^13 and their products about 10^26, far beyond 64 bits. The loop
  // squares `b` for each bit of the exponent and multiplies it in where the bit is set: exponent 5
  // uses b and b^4.
  unsigned __int128 result = 1, b = base % prime;
  for (; exponent > 0; exponent >>= 1) {
    if (exponent & 1) result = result * b % prime;
    b = b * b % prime;
  }
  return static_cast<std::uint64_t>(result);
}

std::uint64_t weighedSum(const Bytes& bytes, std::uint64_t start, std::uint64_t base,
                         std::uint64_t prime) {
  const std::uint64_t n = bytes.size();
  // The step-by-step sum written out: for two bytes x and y it is start * base^2 + (x + 1) * base
  // + (y + 1).
  unsigned __int128 sum = static_cast<unsigned __int128>(start) * powerMod(base, n, prime) % prime;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The added 1 gives zero bytes a weight too; without it, zeros would contribute nothing of
    // their own.
    sum = (sum + static_cast<unsigned __int128>(bytes[i] + 1u) * powerMod(base, n - 1 - i, prime)) %
          prime;
  }
  return static_cast<std::uint64_t>(sum);
}

TEST(VerifyCheckSums, EmptyInputKeepsTheStartValues) {
  const CheckSums sums = sumsOf({});
  EXPECT_EQ(sums.sum1, 1530000000153.0);
  EXPECT_EQ(sums.sum2, 153153.0 * 32768.0);  // h = 153153, no records
}

// Worked by hand: 1530000000153 * 877 + 1 = 1341810000134182
// = 134 * 9999999999971 + 1810000138068.
TEST(VerifyCheckSums, OneStepWorkedByHand) {
  // Exact comparison of doubles is right here: even (P - 1) * 877 + 256 is about 8.77 * 10^15,
  // below 2^53, so the whole numbers involved are exact.
  EXPECT_EQ(checkSumStep(1530000000153.0, kSum1Base, kSum1Prime, 0), 1810000138068.0);
  // From P - 1 (that is -1): -877 + 255 + 1 = P - 621.
  EXPECT_EQ(checkSumStep(kSum1Prime - 1, kSum1Base, kSum1Prime, 255), 9999999999350.0);
  // h: 153153 * 20000003 + 8 = 3063060459467 = 10037 * 305175781 + 11145570.
  EXPECT_EQ(checkSumStep(153153.0, kSum2Base, kSum2Prime, 7), 11145570.0);
}

// The last byte of a record has weight 1: one more in it adds 1 to Sum1 and
// 1 to h, that is 32768 to Sum2.
TEST(VerifyCheckSums, LastByteHasWeightOne) {
  Bytes record(128, 0);
  const CheckSums before = sumsOf(record);
  record.back() = 1;
  const CheckSums after = sumsOf(record);
  // The sum may have wrapped past the prime, making the plain difference negative; adding the
  // modulus first brings it back into range. Sum2 wraps at P * 32768, because h is stored times
  // 32768.
  EXPECT_EQ(std::fmod(after.sum1 - before.sum1 + kSum1Prime, kSum1Prime), 1.0);
  EXPECT_EQ(std::fmod(after.sum2 - before.sum2 + kSum2Prime * 32768, kSum2Prime * 32768), 32768.0);
}

TEST(VerifyCheckSums, AgreesWithASecondImplementation) {
  const Bytes bytes = sample();
  const CheckSums sums = sumsOf(bytes);
  EXPECT_EQ(sums.sum1, static_cast<double>(weighedSum(bytes, 1530000000153, 877, 9999999999971)));
  const std::uint64_t h = weighedSum(bytes, 153153, 20000003, 305175781);
  // 4096 / 128 = 32 records are counted in the low part, below the 32768 step of h.
  EXPECT_EQ(sums.sum2, static_cast<double>(h * 32768 + 4096 / 128));
}

TEST(VerifyCheckSums, RecordsInOneCallOrManyGiveTheSameSums) {
  const Bytes bytes = sample();
  CheckSums oneByOne;
  // Each call gets one whole record, and the state carried in `oneByOne` must be all that links
  // the calls.
  for (std::size_t at = 0; at < bytes.size(); at += 128) {
    addRecords(oneByOne, std::span(bytes).subspan(at, 128));
  }
  EXPECT_EQ(oneByOne, sumsOf(bytes));
}

TEST(VerifyCheckSums, EveryChangedByteIsSeenByBothSums) {
  const Bytes original = sample();
  const CheckSums expected = sumsOf(original);
  for (std::size_t at = 0; at < original.size(); ++at) {
    // Runs from 1 to 255, so the byte really changes even when the addition wraps. The sum then
    // moves by a non-zero difference below 256 times a power of the base, which cannot be 0 modulo
    // the prime.
    const int delta = 1 + static_cast<int>(at % 255);  // every difference, at some place
    Bytes changed = original;
    changed[at] = static_cast<std::uint8_t>(changed[at] + delta);
    const CheckSums sums = sumsOf(changed);
    ASSERT_NE(sums.sum1, expected.sum1) << "byte " << at << " + " << delta;
    ASSERT_NE(sums.sum2, expected.sum2) << "byte " << at << " + " << delta;
  }
}

TEST(VerifyCheckSums, ExchangedUnequalBytesAreSeen) {
  const Bytes original = sample();
  const CheckSums expected = sumsOf(original);
  struct Exchange {
    std::size_t a, b;
  };
  // Neighbours at the start and at the end, the two outermost bytes, a pair across a record
  // boundary and a distant pair.
  for (const Exchange e : {Exchange{0, 1}, Exchange{0, 4095}, Exchange{127, 128},
                           Exchange{1000, 3000}, Exchange{4094, 4095}}) {
    Bytes changed = original;
    // Swapping equal bytes would leave the data as it was, and the sums could not differ.
    ASSERT_NE(changed[e.a], changed[e.b]);
    std::swap(changed[e.a], changed[e.b]);
    const CheckSums sums = sumsOf(changed);
    EXPECT_NE(sums.sum1, expected.sum1) << e.a << " <-> " << e.b;
    EXPECT_NE(sums.sum2, expected.sum2) << e.a << " <-> " << e.b;
  }
}

TEST(VerifyCheckSums, OneMoreZeroRecordIsSeen) {
  Bytes bytes = sample();
  const CheckSums expected = sumsOf(bytes);
  bytes.resize(bytes.size() + 128, 0);
  const CheckSums longer = sumsOf(bytes);
  EXPECT_NE(longer.sum1, expected.sum1);
  EXPECT_NE(longer.sum2, expected.sum2);
  // The remainder modulo 32768 isolates the record count: 32 records in the sample and the one
  // appended.
  EXPECT_EQ(std::fmod(longer.sum2, 32768.0), 33.0);
}

TEST(VerifyCheckSums, SumsAreWholeNumbersOfAtMostThirteenDigits) {
  // Uses the largest byte value throughout. Sum1 stays below its prime, 9999999999971, and Sum2 is
  // at most 305175780 * 32768 + 32 = 9999999959072, so both are under 10^13.
  const CheckSums sums = sumsOf(Bytes(4096, 255));
  for (const double s : {sums.sum1, sums.sum2}) {
    EXPECT_EQ(s, std::floor(s));
    EXPECT_GE(s, 0.0);
    EXPECT_LT(s, 1e13);
  }
}

// The claims of the algorithm about its constants, checked by trial division:
// both moduli are prime and both bases are primitive roots, so their order is
// P - 1, above 2^25.
bool isPrime(std::uint64_t n) {
  if (n < 2) return false;
  // Stopping at the square root is enough, as a composite number has a divisor no larger than
  // that; for the larger prime it means about 3.2 million divisions.
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// Lists each distinct prime factor once. Dividing a factor out completely means a later `d` that
// divides must be prime, and what is left above 1 is the last factor: 12 gives 2, leaves 3, and 3
// is added at the end.
std::vector<std::uint64_t> primeFactors(std::uint64_t n) {
  std::vector<std::uint64_t> factors;
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d != 0) continue;
    factors.push_back(d);
    while (n % d == 0) n /= d;
  }
  if (n > 1) factors.push_back(n);
  return factors;
}

struct Modulus {
  std::uint64_t prime;
  std::uint64_t base;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages.
void PrintTo(const Modulus& m, std::ostream* os) { *os << "base " << m.base << " modulo " << m.prime; }

class VerifyCheckSumConstants : public ::testing::TestWithParam<Modulus> {};

TEST_P(VerifyCheckSumConstants, PrimeModulusAndPrimitiveRootBase) {
  const auto [prime, base] = GetParam();
  ASSERT_TRUE(isPrime(prime));
  for (const std::uint64_t q : primeFactors(prime - 1)) {
    // The order of the base divides P - 1. Were it smaller, it would divide (P - 1) / q for some
    // prime factor q, and that power would be 1; so no 1 among them proves the order is P - 1.
    EXPECT_NE(powerMod(base, (prime - 1) / q, prime), 1u) << "factor " << q;
  }
  // Swapping unequal bytes goes unseen only if their distance is a multiple of the order, so the
  // order sets how far apart they may lie.
  EXPECT_GT(prime - 1, std::uint64_t{1} << 25);
}

// The index starts at 0, so the order of the values gives the names Sum1 and Sum2.
INSTANTIATE_TEST_SUITE_P(
    BothSums, VerifyCheckSumConstants,
    ::testing::Values(Modulus{static_cast<std::uint64_t>(kSum1Prime),
                              static_cast<std::uint64_t>(kSum1Base)},
                      Modulus{static_cast<std::uint64_t>(kSum2Prime),
                              static_cast<std::uint64_t>(kSum2Base)}),
    [](const auto& info) { return "Sum" + std::to_string(info.index + 1); });

}  // namespace
}  // namespace qz
