#pragma once
// The two check sums of the integrity verifiers.
//
// A file is taken as whole records of 128 bytes, the last one zero-filled.
// Every byte enters as (byte + 1), so zero bytes count as well.
//   Sum1 = s1, where s1 <- (s1 * 877 + byte + 1) mod 9999999999971,
//          starting from 1530000000153, over every byte in file order.
//   Sum2 = h * 32768 + (record count mod 32768), where
//          h <- (h * 20000003 + byte + 1) mod 305175781, starting from 153153.
// Both moduli are prime, both bases are primitive roots of their prime (order
// P-1: about 1e13 and 3.05e8, both above 2^25 and so above the 4,194,176
// bytes of the longest checkable file). All values are whole numbers held in
// doubles; the largest intermediate, (P-1) * base + 256, stays below 2^53, so
// every product, sum and fmod is exact and the printed values have at most 13
// digits. Therefore, for files that the verifiers accept:
//   - one changed byte moves each sum by d * base^k mod P with 0 < |d| < 256:
//     never zero;
//   - exchanging two unequal bytes t places apart moves it by
//     d * base^k * (base^t - 1): never zero, since t is below the order;
//   - a changed record count changes the low 15 bits of Sum2.
// Any other change that is not made to fool the check passes with a chance of
// about 1 in 3e21. The sums are no secret: whoever knows them can fit a file
// to any values.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz {

inline constexpr std::size_t kCheckRecordSize = 128;

inline constexpr double kSum1Prime = 9999999999971.0;
inline constexpr double kSum1Base = 877.0;
inline constexpr double kSum1Start = 1530000000153.0;
inline constexpr double kSum2Prime = 305175781.0;
inline constexpr double kSum2Base = 20000003.0;
inline constexpr double kSum2Start = 153153.0;
inline constexpr double kSum2CountSpan = 32768.0;  // record count field of Sum2

inline constexpr double kExactLimit = 9007199254740992.0;  // 2^53
static_assert((kSum1Prime - 1) * kSum1Base + 256 < kExactLimit);
static_assert((kSum2Prime - 1) * kSum2Base + 256 < kExactLimit);
static_assert(kSum1Prime < 1e13 && kSum2Prime * kSum2CountSpan <= 1e13);

struct CheckSums {
  double sum1 = kSum1Start;
  double sum2 = kSum2Start * kSum2CountSpan;
  bool operator==(const CheckSums&) const = default;
};

// One byte into one polynomial sum: (sum * base + byte + 1) mod prime.
double checkSumStep(double sum, double base, double prime, std::uint8_t byte);

// Updates both sums from whole records; records.size() is a multiple of 128.
void addRecords(CheckSums& sums, std::span<const std::uint8_t> records);

}  // namespace qz
