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

// LOW password weights W7(1..7): distinct powers of two below 2^37, out of order.
inline constexpr std::array<std::uint64_t, 7> kLowPasswordWeights = {
    16777216,     // 2^24
    128,          // 2^7
    8589934592,   // 2^33
    65536,        // 2^16
    536870912,    // 2^29
    2048,         // 2^11
    68719476736,  // 2^36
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
