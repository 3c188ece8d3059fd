#pragma once
// Fixed constants of key derivation. Every copy of the suite must use these
// exact values, or key sets derived from the same entries will differ between
// two machines. Once released they never change.

#include <array>
#include <cstdint>

namespace qz {

// Modulus of the minimal standard generator, 2^31 - 1.
inline constexpr std::uint64_t kModulus = 2147483647;
// Multiplier of the minimal standard generator, 7^5.
inline constexpr std::uint64_t kMultiplier = 16807;

// Fractional generator: seed <- frac((seed + a)^b), single precision.
// Addend a: greater than 1 and not whole (the float nearest 3.3).
inline constexpr float kFractionalAddend = 3.3f;
// Exponent b = 5/2, so that the power is x*x*sqrt(x): exact IEEE operations only,
// independent of any C library's pow.
inline constexpr float kFractionalExponent = 2.5f;

// LOW password weights W7(1..7): distinct powers of two, out of order. They
// stay at most 2^7 so that a password sum (at most 255 * 255 * 128 plus the
// carried sum below Q) is below 2^24 and exact in single precision: every
// character and the sum carried from the entries before it count.
inline constexpr std::array<std::uint64_t, 7> kLowPasswordWeights = {
    16,   // 2^4
    2,    // 2^1
    128,  // 2^7
    8,    // 2^3
    64,   // 2^6
    1,    // 2^0
    32,   // 2^5
};

// HIGH password weights W6(1..6): distinct powers of two, at most 2^31 / 255, out of order.
inline constexpr std::array<std::uint64_t, 6> kHighPasswordWeights = {
    524288,   // 2^19
    16,       // 2^4
    8388608,  // 2^23
    2048,     // 2^11
    65536,    // 2^16
    256,      // 2^8
};

// Password reduction modulus Q of the LOW password entry: a six-digit prime.
inline constexpr std::uint64_t kPasswordModulus = 611953;

}  // namespace qz
