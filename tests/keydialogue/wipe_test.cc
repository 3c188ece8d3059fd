#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "keydialogue/key_entry.h"
#include "run/secure_zero.h"

namespace qz {
namespace {

TEST(KeyMaterialWipe, ClearsEverySecret) {
  KeyMaterial m;
  m.keys.a = 123;
  m.keys.b.fill(456);
  m.keys.c.fill(789);
  m.fractionalSeed = 0.25f;
  m.number = 12.5f;
  m.scaled = 0.125f;
  m.passwordSum = 99;
  m.password = "a long secret password, longer than any small-string buffer";
  const char* text = m.password.data();
  const std::size_t length = m.password.size();
  m.wipe();

  EXPECT_EQ(m.keys.a, 0u);
  EXPECT_TRUE(std::all_of(m.keys.b.begin(), m.keys.b.end(), [](auto v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(m.keys.c.begin(), m.keys.c.end(), [](auto v) { return v == 0; }));
  EXPECT_EQ(m.fractionalSeed, 0.0f);
  EXPECT_EQ(m.number, 0.0f);
  EXPECT_EQ(m.scaled, 0.0f);
  EXPECT_EQ(m.passwordSum, 0u);
  EXPECT_TRUE(m.password.empty());
  // The characters themselves are overwritten, not only forgotten.
  EXPECT_EQ(m.password.data(), text);
  EXPECT_TRUE(std::all_of(text, text + length, [](char c) { return c == 0; }));
}

// Clearing an object's own bytes is right only for a type whose bytes are all
// of its value: a vector's bytes are a pointer to its contents, which would
// stay behind while the vector broke.
template <typename T>
concept Clearable = requires(T& object) { secureZero(object); };

static_assert(Clearable<KeySet>);
static_assert(Clearable<std::array<std::int16_t, 4>>);
static_assert(Clearable<float>);
static_assert(Clearable<std::string>);  // its own overload clears the characters
static_assert(!Clearable<std::vector<std::uint8_t>>);
static_assert(!Clearable<KeyMaterial>);

}  // namespace
}  // namespace qz
