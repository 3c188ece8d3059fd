// The draw engine against one chained draw after another: every draw's j, k
// and C state, the key set after the draws and the use counts, for stretch
// lengths at the edges of its pieces, rounds and threads, several thread
// counts, every key set size and seeds of every size a key file can hold.

#include "keys/draw_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "keys/generator.h"

namespace qz {
namespace {

struct Draw {
  std::uint32_t state;
  std::uint8_t j, k;
};

enum class SeedKind { Typed, Zero, Modulus, AboveModulus, SixteenDigits, Mixed };

struct KeyShape {
  int nB, nC;
};

std::string kindName(SeedKind kind) {
  switch (kind) {
    case SeedKind::Typed: return "Typed";
    case SeedKind::Zero: return "Zero";
    case SeedKind::Modulus: return "Modulus";
    case SeedKind::AboveModulus: return "AboveModulus";
    case SeedKind::SixteenDigits: return "SixteenDigits";
    case SeedKind::Mixed: return "Mixed";
  }
  return "";
}

std::uint64_t seedOf(SeedKind kind, std::uint64_t n) {
  const std::uint64_t typed = 1 + (n * 2654435761u + 12345) % (kModulus - 1);
  switch (kind) {
    case SeedKind::Typed: return typed;
    case SeedKind::Zero: return 0;
    case SeedKind::Modulus: return kModulus * (1 + n % 3);
    case SeedKind::AboveModulus: return kModulus + typed;
    case SeedKind::SixteenDigits: return 9999999999999999u - n * 1000003u;
    case SeedKind::Mixed: {
      const SeedKind kinds[] = {SeedKind::Typed, SeedKind::Zero, SeedKind::Modulus,
                                SeedKind::AboveModulus, SeedKind::SixteenDigits};
      return seedOf(kinds[n % 5], n);
    }
  }
  return 0;
}

KeySet keysOf(KeyShape shape, SeedKind kind) {
  KeySet keys;
  keys.nB = shape.nB;
  keys.nC = shape.nC;
  keys.a = seedOf(kind == SeedKind::Mixed ? SeedKind::SixteenDigits : kind, 0);
  for (int j = 1; j <= kCapacityB; ++j) keys.b[j] = seedOf(kind, 100 + static_cast<std::uint64_t>(j));
  for (int k = 1; k <= kCapacityC; ++k) keys.c[k] = seedOf(kind, 200 + static_cast<std::uint64_t>(k));
  return keys;
}

// A plan of `count` draws in runs of varied lengths, counting and not in
// turn, with an empty run here and there.
std::vector<DrawRun> planOf(std::uint64_t count, bool withCounting = true) {
  static constexpr std::uint64_t kLengths[] = {3, 0, 1, 13, 5, 40, 2, 0, 9, 128, 7};
  std::vector<DrawRun> plan;
  bool counting = true;
  for (std::size_t i = 0; count > 0; ++i) {
    const std::uint64_t n = std::min(count, kLengths[i % std::size(kLengths)]);
    plan.push_back({n, withCounting && counting});
    counting = !counting;
    count -= n;
  }
  return plan;
}

struct Result {
  std::vector<Draw> draws;
  KeySet keys;
  UseCounts counts;
};

Result oneAtATime(KeySet keys, const std::vector<DrawRun>& plan) {
  Result r;
  for (const DrawRun& run : plan) {
    for (std::uint64_t n = 0; n < run.count; ++n) {
      const ChainedDraw d = run.counting ? countingChainedDraw(keys, r.counts, 1) : chainedDraw(keys, 1);
      r.draws.push_back(Draw{static_cast<std::uint32_t>(keys.c[d.k]), static_cast<std::uint8_t>(d.j),
                             static_cast<std::uint8_t>(d.k)});
    }
  }
  r.keys = keys;
  return r;
}

struct Collected {
  std::vector<std::uint8_t> seen;  // how often each draw was handed over
  bool badPiece = false;           // out of range, too long, across two runs, or misplaced
};

// The draws of the plan from the engine, the plan given as its runs or, with
// runByRun, built run by run as a DrawPlan.
Result batched(DrawEngine& engine, KeySet keys, const std::vector<DrawRun>& plan, Collected& got,
               bool runByRun = false) {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> runOf;     // the run of each draw
  std::vector<std::uint64_t> runStart;  // the first draw of each run
  for (std::size_t r = 0; r < plan.size(); ++r) {
    runStart.push_back(count);
    count += plan[r].count;
    runOf.insert(runOf.end(), plan[r].count, r);
  }
  Result result;
  result.draws.assign(count, Draw{});
  got.seen.assign(count, 0);
  got.badPiece = false;
  auto sink = [&](const DrawPiece& p) {
    if (p.size == 0 || p.first + p.size > count || p.size > engine.tuning().piece ||
        runOf[p.first] != runOf[p.first + p.size - 1] || p.run != runOf[p.first] ||
        p.offset != p.first - runStart[p.run]) {
      got.badPiece = true;  // the test fails; which thread wrote it last does not matter
      return;
    }
    for (std::size_t i = 0; i < p.size; ++i) {
      result.draws[p.first + i] = Draw{p.state[i], p.j[i], p.k[i]};
      ++got.seen[p.first + i];
    }
  };
  if (runByRun) {
    DrawPlan built;
    built.clear();
    for (const DrawRun& run : plan) built.add(run.count, run.counting);
    engine.draw(keys, built, &result.counts, sink);
  } else {
    engine.draw(keys, plan, &result.counts, sink);
  }
  result.keys = keys;
  return result;
}

void expectSame(const Result& want, const Result& got, const Collected& collected) {
  ASSERT_FALSE(collected.badPiece);
  for (std::size_t n = 0; n < collected.seen.size(); ++n) {
    ASSERT_EQ(collected.seen[n], 1) << "draw " << n << " handed over " << int{collected.seen[n]} << " times";
  }
  ASSERT_EQ(got.draws.size(), want.draws.size());
  for (std::size_t n = 0; n < want.draws.size(); ++n) {
    ASSERT_EQ(got.draws[n].j, want.draws[n].j) << "draw " << n;
    ASSERT_EQ(got.draws[n].k, want.draws[n].k) << "draw " << n;
    ASSERT_EQ(got.draws[n].state, want.draws[n].state) << "draw " << n;
  }
  EXPECT_EQ(got.keys.a, want.keys.a);
  EXPECT_EQ(got.keys.b, want.keys.b);
  EXPECT_EQ(got.keys.c, want.keys.c);
  EXPECT_EQ(got.counts.b, want.counts.b);
  EXPECT_EQ(got.counts.c, want.counts.c);
}

struct EngineCase {
  KeyShape shape;
  SeedKind kind;
  int threads;
};

std::string caseName(const ::testing::TestParamInfo<EngineCase>& info) {
  const EngineCase& c = info.param;
  return "B" + std::to_string(c.shape.nB) + "C" + std::to_string(c.shape.nC) + kindName(c.kind) +
         "Threads" + std::to_string(c.threads);
}

std::vector<EngineCase> casesOf(std::initializer_list<SeedKind> kinds) {
  std::vector<EngineCase> cases;
  for (const KeyShape shape : {KeyShape{1, 1}, KeyShape{7, 17}, KeyShape{11, 47}, KeyShape{37, 99}}) {
    for (const SeedKind kind : kinds) {
      for (const int threads : {1, 2, 3, 7}) cases.push_back({shape, kind, threads});
    }
  }
  return cases;
}

void expectMatch(DrawEngine& engine, const KeySet& start, const std::vector<DrawRun>& plan) {
  Collected collected;
  const Result got = batched(engine, start, plan, collected);
  expectSame(oneAtATime(start, plan), got, collected);
}

class DrawEngineMatches : public ::testing::TestWithParam<EngineCase> {};

// Small pieces, blocks, rounds and stretches, so that every boundary is
// reached with few draws: pieces of 7, one-thread blocks of 11 (pieces cut
// at their ends) or of 3 (shorter than a piece), rounds of 50, at least 4
// draws per thread; and pieces of 3 in rounds of 120 with at least 40 draws
// per thread, so that each half of a stretch comes in several pieces, the
// last ones of unequal size.
TEST_P(DrawEngineMatches, OneChainedDrawAfterAnother) {
  const EngineCase c = GetParam();
  for (const DrawEngine::Tuning tuning :
       {DrawEngine::Tuning{.piece = 7, .batch = 50, .perThread = 4, .block = 11},
        DrawEngine::Tuning{.piece = 7, .batch = 50, .perThread = 4, .block = 3},
        DrawEngine::Tuning{.piece = 3, .batch = 120, .perThread = 40, .block = 11}}) {
    SCOPED_TRACE(testing::Message() << "piece " << tuning.piece << ", block " << tuning.block);
    DrawEngine engine(c.threads, tuning);
    for (const std::uint64_t count : {0u,  1u,  2u,  3u,  4u,  6u,  7u,  8u,  9u,  10u, 11u, 12u,  13u, 14u, 15u,
                                      21u, 22u, 23u, 27u, 28u, 29u, 49u, 50u, 51u, 99u, 100u, 101u, 1000u}) {
      SCOPED_TRACE(count);
      expectMatch(engine, keysOf(c.shape, c.kind), planOf(count));
    }
  }
}

// One engine over many calls continues where the last call left the keys.
TEST_P(DrawEngineMatches, SuccessiveCallsContinue) {
  const EngineCase c = GetParam();
  DrawEngine engine(c.threads, DrawEngine::Tuning{.piece = 5, .batch = 64, .perThread = 8});
  KeySet keys = keysOf(c.shape, c.kind);
  KeySet reference = keys;
  for (const std::uint64_t count : {300u, 1u, 0u, 17u, 64u, 129u}) {
    SCOPED_TRACE(count);
    Collected collected;
    const Result got = batched(engine, keys, planOf(count), collected);
    const Result want = oneAtATime(reference, planOf(count));
    expectSame(want, got, collected);
    keys = got.keys;
    reference = want.keys;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DrawEngineMatches,
                         ::testing::ValuesIn(casesOf({SeedKind::Typed, SeedKind::Zero, SeedKind::Modulus,
                                                      SeedKind::AboveModulus, SeedKind::SixteenDigits,
                                                      SeedKind::Mixed})),
                         caseName);

class DrawEngineRealRounds : public ::testing::TestWithParam<EngineCase> {};

// The sizes the programs use, at the edges of a piece, a thread's share and
// a round; one long run of each kind, and a plan of many short runs.
TEST_P(DrawEngineRealRounds, AtTheirEdges) {
  const EngineCase c = GetParam();
  const DrawEngine::Tuning tuning;
  DrawEngine engine(c.threads);
  for (const std::uint64_t count :
       {std::uint64_t{tuning.piece} + 1, std::uint64_t{tuning.block} + 1, 2 * std::uint64_t{tuning.block} + 1,
        2 * std::uint64_t{tuning.perThread} - 1, 2 * std::uint64_t{tuning.perThread},
        std::uint64_t{tuning.batch} - 1, std::uint64_t{tuning.batch}, std::uint64_t{tuning.batch} + 1}) {
    SCOPED_TRACE(count);
    expectMatch(engine, keysOf(c.shape, c.kind), {{count, true}});
    expectMatch(engine, keysOf(c.shape, c.kind), {{count, false}});
    expectMatch(engine, keysOf(c.shape, c.kind), planOf(count));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DrawEngineRealRounds,
                         ::testing::ValuesIn(casesOf({SeedKind::Mixed})), caseName);

auto ignoreDraws = [](const DrawPiece&) {};

// A plan built run by run, empty runs among them, is drawn as the same runs
// given at once: the same draws, pieces numbered by the runs as added.
TEST(DrawPlan, BuiltRunByRunDrawsAsTheRunsGivenAtOnce) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    DrawEngine engine(threads, DrawEngine::Tuning{.piece = 7, .batch = 50, .perThread = 4, .block = 11});
    for (const std::uint64_t count : {0u, 1u, 13u, 51u, 1000u}) {
      SCOPED_TRACE(count);
      const KeySet keys = keysOf({7, 17}, SeedKind::Mixed);
      Collected collected;
      const Result got = batched(engine, keys, planOf(count), collected, true);
      expectSame(oneAtATime(keys, planOf(count)), got, collected);
    }
  }
}

TEST(DrawEngine, UnusedSeedsKeepTheirUnreducedValues) {
  for (const int threads : {1, 2}) {
    KeySet keys = keysOf({37, 99}, SeedKind::AboveModulus);
    keys.b[5] = kModulus;  // 0 once reduced
    const KeySet start = keys;
    DrawEngine engine(threads, DrawEngine::Tuning{.piece = 4, .batch = 8, .perThread = 2});
    const std::vector<DrawRun> plan = {{3, false}};
    engine.draw(keys, plan, nullptr, ignoreDraws);
    int changedB = 0, changedC = 0;
    for (int j = 1; j <= 37; ++j) changedB += keys.b[j] != start.b[j];
    for (int k = 1; k <= 99; ++k) changedC += keys.c[k] != start.c[k];
    EXPECT_GE(changedB, 1);
    EXPECT_LE(changedB, 3);
    EXPECT_GE(changedC, 1);
    EXPECT_LE(changedC, 3);
    EXPECT_EQ(keys.b[5], kModulus);
  }
}

TEST(DrawEngine, SeedsThatAreMultiplesOfTheModulusDrawOne) {
  KeySet keys = keysOf({7, 17}, SeedKind::Modulus);
  const KeySet start = keys;
  DrawEngine engine(3, DrawEngine::Tuning{.piece = 16, .batch = 100, .perThread = 10});
  std::vector<Draw> got(100);
  auto sink = [&](const DrawPiece& p) {
    for (std::size_t i = 0; i < p.size; ++i) got[p.first + i] = Draw{p.state[i], p.j[i], p.k[i]};
  };
  const std::vector<DrawRun> plan = {{got.size(), true}};
  UseCounts counts;
  engine.draw(keys, plan, &counts, sink);
  for (const Draw& d : got) {
    EXPECT_EQ(d.j, 1);
    EXPECT_EQ(d.k, 1);
    EXPECT_EQ(d.state, 0u);
  }
  EXPECT_EQ(keys.a, 0u);
  EXPECT_EQ(keys.b[1], 0u);
  EXPECT_EQ(keys.b[2], start.b[2]);  // never used, still a multiple of M
  EXPECT_EQ(counts.b[1], 100);
  EXPECT_EQ(counts.c[1], 100);
}

// Seeds whose next state, folded once as 16807 * s = h * 2^31 + l gives
// l + h, comes out at M or above: the state itself is small, its draw 1.
std::vector<std::uint64_t> seedsFoldingAboveTheModulus(std::size_t count) {
  std::vector<std::uint64_t> seeds;
  for (std::uint64_t s = 1; seeds.size() < count; ++s) {
    const std::uint64_t p = kMultiplier * s;
    if ((p & kModulus) + (p >> 31) >= kModulus) seeds.push_back(s);
  }
  return seeds;
}

TEST(DrawEngine, StatesFoldedAboveTheModulus) {
  const std::vector<std::uint64_t> seeds = seedsFoldingAboveTheModulus(kCapacityB + kCapacityC);
  for (const KeyShape shape : {KeyShape{1, 1}, KeyShape{7, 17}, KeyShape{37, 99}}) {
    KeySet keys = keysOf(shape, SeedKind::Typed);
    for (int j = 1; j <= kCapacityB; ++j) keys.b[j] = seeds[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= kCapacityC; ++k) keys.c[k] = seeds[static_cast<std::size_t>(kCapacityB + k - 1)];
    for (const int threads : {1, 2, 3, 7}) {
      SCOPED_TRACE(threads);
      DrawEngine engine(threads, DrawEngine::Tuning{.piece = 4, .batch = 64, .perThread = 8, .block = 5});
      expectMatch(engine, keys, planOf(20));
      expectMatch(engine, keys, planOf(300));
    }
  }
}

// The one-thread path takes exchanges of bytes from its sink and makes them
// beside later draws: in the order added, all before draw() returns, however
// the blocks and pieces fall. Here each draw exchanges two bytes picked by
// its state (some draws none, some two), which goes wrong if any exchange is
// lost, made twice, made out of order or made late.
TEST(DrawEngine, ExchangesAreMadeInOrderBeforeTheDrawsEnd) {
  const KeySet keys = keysOf({7, 17}, SeedKind::Typed);
  auto exchangesOf = [](std::uint64_t n, std::uint32_t state) { return (n + state) % 3; };
  for (const std::size_t block : {3u, 11u, 2048u}) {
    for (const std::size_t piece : {4u, 7u, 512u}) {
      for (const std::uint64_t count : {0u, 1u, 5u, 100u, 5000u}) {
        SCOPED_TRACE(std::to_string(block) + " " + std::to_string(piece) + " " + std::to_string(count));
        const std::vector<DrawRun> plan = planOf(count);
        const Result want = oneAtATime(keys, plan);
        std::array<std::uint8_t, 61> expected{};
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i);
        std::array<std::uint8_t, 61> bytes = expected;
        for (std::uint64_t n = 0; n < want.draws.size(); ++n) {
          const std::uint32_t state = want.draws[n].state;
          for (std::uint64_t e = 0; e < exchangesOf(n, state); ++e) {
            std::swap(expected[(n + e) % 61], expected[(state >> e) % 61]);
          }
        }
        DrawEngine engine(1, DrawEngine::Tuning{.piece = piece, .batch = 1 << 19, .perThread = 1 << 13, .block = block});
        std::uint64_t next = 0;
        bool inOrder = true;
        auto sink = [&](const DrawPiece& p) {
          inOrder = inOrder && p.exchanges != nullptr && p.first == next;
          next = p.first + p.size;
          if (p.exchanges == nullptr) return;
          for (std::size_t i = 0; i < p.size; ++i) {
            const std::uint64_t n = p.first + i;
            const std::uint64_t many = exchangesOf(n, p.state[i]);
            ByteExchanges::Pair* pairs = p.exchanges->extend(many);
            for (std::uint64_t e = 0; e < many; ++e) {
              pairs[e] = {&bytes[(n + e) % 61], &bytes[(p.state[i] >> e) % 61]};
            }
          }
        };
        KeySet drawn = keys;
        engine.draw(drawn, plan, nullptr, sink);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(next, count);
        EXPECT_EQ(bytes, expected);
      }
    }
  }
}

TEST(DrawEngine, WipedEngineDrawsAfresh) {
  DrawEngine engine(2, DrawEngine::Tuning{.piece = 8, .batch = 64, .perThread = 8});
  const KeySet keys = keysOf({7, 17}, SeedKind::Typed);
  Collected collected;
  batched(engine, keys, planOf(200), collected);
  engine.wipe();
  expectMatch(engine, keys, planOf(200));
}

TEST(DrawOf, MatchesTheDivision) {
  for (int bits = 0; bits <= 16; ++bits) {
    const std::uint64_t range = std::uint64_t{1} << bits;
    for (std::uint64_t d = 0; d < std::min<std::uint64_t>(range, 5000); ++d) {
      const std::uint64_t edge = (d * kModulus + range - 1) / range;
      for (const std::uint64_t s : {edge - 1, edge, edge + 1, kModulus - 1}) {
        if (s >= kModulus) continue;
        ASSERT_EQ(drawOfTwoPower(static_cast<std::uint32_t>(s), bits), drawFromState(s, range))
            << s << " of 2^" << bits;
      }
    }
  }
  std::mt19937_64 rng(7);
  for (const std::uint64_t range : {1u, 2u, 7u, 17u, 37u, 95u, 99u, 128u, 255u, 256u, 1024u, 65536u}) {
    std::vector<std::uint64_t> states = {0, 1, 2, kModulus - 1, kModulus - 2};
    // The states on either side of every step of the draw.
    for (std::uint64_t d = 1; d < std::min<std::uint64_t>(range, 2000); ++d) {
      const std::uint64_t edge = (d * kModulus + range - 1) / range;
      for (const std::uint64_t s : {edge - 1, edge, edge + 1}) {
        if (s < kModulus) states.push_back(s);
      }
    }
    for (int i = 0; i < 10000; ++i) states.push_back(rng() % kModulus);
    for (const std::uint64_t s : states) {
      ASSERT_EQ(drawOf(s, range), drawFromState(s, range)) << s << " of " << range;
    }
  }
}

TEST(MultiplierPower, MatchesRepeatedSteps) {
  std::uint64_t state = 1;
  for (std::uint64_t m = 0; m <= 70000; ++m) {
    ASSERT_EQ(multiplierPower(m), state) << m;
    state = minimalStandardNext(state);
  }
  // 16807 is a primitive root mod M: its order is M - 1.
  EXPECT_EQ(multiplierPower(kModulus - 1), 1u);
  EXPECT_EQ(multiplierPower(3 * (kModulus - 1) + 5), multiplierPower(5));
  EXPECT_EQ(multiplierPower((std::uint64_t{1} << 40) + 17),
            mulMod(multiplierPower(std::uint64_t{1} << 40), multiplierPower(17)));
  EXPECT_NE(multiplierPower((kModulus - 1) / 2), 1u);
}

TEST(AddCount, WrapsAsTheCounterWraps) {
  std::int16_t small = 32767;
  addCount(small, 1);
  EXPECT_EQ(small, -32768);
  addCount(small, 65536 + 2);
  EXPECT_EQ(small, -32766);
  std::int64_t wide = 32767;
  addCount(wide, 1);
  EXPECT_EQ(wide, 32768);
  std::uint32_t unsignedCount = 0xffffffffu;
  addCount(unsignedCount, 2);
  EXPECT_EQ(unsignedCount, 1u);
}

}  // namespace
}  // namespace qz
