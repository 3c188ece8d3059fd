/*
 * Does the floating-point steps of key derivation and turns a fraction z into a seed without
 * rounding error. The fractional generator keeps its seed in single precision, while the two seed
 * conversions split z into an integer mantissa and a shift, so the product with M is cut only
 * once, by the final shift.
 */
#include "keys/generator.h"

#include <cmath>

namespace qz {

float fractionalPower(float x) {
  static_assert(kFractionalExponent == 2.5f, "fractionalPower computes x^(5/2)");
  const double xd = x;
  return static_cast<float>(xd * xd * std::sqrt(xd));
}

int fractionalStep(float& seed, float range) {
  const float t = fractionalPower(seed + kFractionalAddend);
  seed = t - std::trunc(t);
  return static_cast<int>(std::trunc(seed * range)) + 1;
}

float scaleToUnit(float y) {
  // The division comes before the test, so 1 becomes 0.01; 250 takes two rounds, 2.5 and then
  // 0.025.
  do {
    y = y / 100.0f;
  } while (y > 1.0f);
  return y;
}

namespace {

// z = mantissa / 2^shift exactly, with a 24-bit mantissa.
struct ExactFraction {
  std::uint64_t mantissa;
  int shift;
};

// For z = 0.75 the mantissa is 12582912 and the shift 24.
ExactFraction exactFraction(float z) {
  int exponent = 0;
  const float m = std::frexp(z, &exponent);  // z = m * 2^exponent, 0.5 <= m < 1
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 24));
  return {mantissa, 24 - exponent};
}

// Below this, M * z < 1 and both seeds are fixed without any product.
constexpr float kTiny = 1.0f / 4294967296.0f;  // 2^-32

}  // namespace

std::uint64_t seedFromComplement(float z) {
  if (z <= 0.0f) return kModulus;
  if (z < kTiny) return kModulus - 1;
  const ExactFraction f = exactFraction(z);  // shift <= 56
  // With a shift of up to 56 the product can need 87 bits, hence the 128-bit type.
  const unsigned __int128 whole = static_cast<unsigned __int128>(1) << f.shift;
  const unsigned __int128 product = static_cast<unsigned __int128>(kModulus) * (whole - f.mantissa);
  return static_cast<std::uint64_t>(product >> f.shift);
}

std::uint64_t seedFromFraction(float z) {
  if (z < kTiny) return 0;
  const ExactFraction f = exactFraction(z);
  const unsigned __int128 product = static_cast<unsigned __int128>(kModulus) * f.mantissa;
  return static_cast<std::uint64_t>(product >> f.shift);
}

}  // namespace qz
