// The draw engine against one chained draw after another: every draw's j, k
// and C state, the key set after the draws and the use counts, for stretch
// lengths at the edges of its pieces, rounds and threads, several thread
// counts, every key set size and seeds of every size a key file can hold.

#include "schedule/draw_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "keys/generator.h"
#include "posix/process_signals.h"
#include "support/watchdog.h"

namespace qz {
namespace {

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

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
// runByRun, built run by run as a DrawPlan; holdBack, when given, is called
// with the first draw of each piece before the piece is taken.
Result batched(DrawEngine& engine, KeySet keys, const std::vector<DrawRun>& plan, Collected& got,
               bool runByRun = false, void (*holdBack)(std::uint64_t first) = nullptr) {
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
    if (holdBack != nullptr) holdBack(p.first);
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
    DrawEngine engine(c.threads, endingSignals, tuning);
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
  DrawEngine engine(c.threads, endingSignals, DrawEngine::Tuning{.piece = 5, .batch = 64, .perThread = 8});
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
  DrawEngine engine(c.threads, endingSignals);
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

// A kernel set whose j of a stretch's draws come late now and then: the
// thread that makes them sleeps first, before its stretch has published
// any use of a seed, as a thread that the system takes off its core. Now
// and then it stays held until the j of its stretch have been made twice
// by others (a look back for its uses of B, then for those of C), or for
// 50 ms at most (a call that makes them for another stretch may be held
// too), so that the stretches after it make them however the system runs
// the threads.
const Kernels& kernelsHeldBack() {
  static const Kernels set = [] {
    Kernels k = kernels();
    k.drawJ = [](std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out) {
      static constexpr std::uint64_t kNone = ~std::uint64_t{0};
      static std::atomic<unsigned> calls{0};
      static std::atomic<std::uint64_t> held{kNone};
      static std::atomic<int> madeByOthers{0};
      if (held.load() == a) madeByOthers.fetch_add(1);
      const unsigned call = calls.fetch_add(1, std::memory_order_relaxed);
      std::uint64_t none = kNone;
      if (call % 61 == 5 && held.compare_exchange_strong(none, a)) {
        madeByOthers.store(0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (madeByOthers.load() < 2 && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        held.store(kNone);
      } else if (call % 7 == 3) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      kernels().drawJ(a, n, nB, out);
    };
    return k;
  }();
  return set;
}

// Rounds on more threads than the machine has cores, with threads held back
// (they sleep or yield, as a thread that the system takes off its core):
// in the hand-over of a piece, after their stretch has published its uses,
// so that the threads left without a stretch take the rest of its
// hand-over over, and before it has published any, so that the stretches
// after it make them themselves. The draws come out the same, each handed
// over once, round after round, and every round ends; 40 runs at least,
// and up to 400 (or 30 s) until each way round the held thread has been
// taken.
TEST(DrawEngine, ThreadsHeldBackGiveTheSameDraws) {
  const int threads = static_cast<int>(std::clamp(2 * std::thread::hardware_concurrency(), 4u, 32u));
  // Rounds of 4096 draws on 8 threads, in 31 stretches of 132 or 133 draws,
  // each handed on in 5 units of a piece of each half.
  const DrawEngine::Tuning tuning{.piece = 16, .batch = 4096, .perThread = 512, .block = 64};
  for (const bool beforePublishing : {false, true}) {
    SCOPED_TRACE(beforePublishing ? "held back before publishing" : "held back in the hand-over");
    DrawEngine engine(threads, endingSignals, tuning, beforePublishing ? kernelsHeldBack() : kernels());
    Watchdog watchdog("rounds of draws with threads held back", std::chrono::seconds(60));
    auto holdBack = [](std::uint64_t first) {
      // Whether the fourth unit of the second round's first stretch (its
      // first half's piece from draw 4096 + 48) has been handed on this run:
      // while that stretch's own thread is held in its first unit, only a
      // thread that took the back of its units over hands it on.
      static std::atomic<bool> fourthUnitOn{false};
      if (first == 0) fourthUnitOn.store(false);  // a new run: its first round ends before the second starts
      if (first == 4096 + 48) fourthUnitOn.store(true);
      if (first % 1024 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (first % 96 == 0) std::this_thread::yield();
      // Held in the first unit of that stretch (its second half starts at
      // draw 4096 + 66) until the others have taken the units after it
      // over, however late the system runs them (a fixed 50 ms was too
      // short now and then under qemu on a loaded machine), or 1 s at most.
      if (first == 4096 + 66) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!fourthUnitOn.load() && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
    };
    // Whether the ways round a thread held back were all taken: more runs
    // while not (the system, not the test, decides which threads run while
    // one is held: on a loaded machine under qemu, 40 runs now and then
    // never reached one).
    auto allReached = [&] {
      const DrawEngine::MadeForOthers made = engine.madeForOthers();
      return beforePublishing ? made.b > 0 && made.c > 0 : made.handOvers > 0;
    };
    const auto started = std::chrono::steady_clock::now();
    auto moreTime = [&] { return std::chrono::steady_clock::now() - started < std::chrono::seconds(30); };
    for (int run = 0; run < 40 || (run < 400 && moreTime() && !allReached()); ++run) {
      SCOPED_TRACE(run);
      const KeySet keys = keysOf({37, 99}, run % 2 == 0 ? SeedKind::Mixed : SeedKind::Typed);
      const std::vector<DrawRun> plan = planOf(20000 + 37 * static_cast<std::uint64_t>(run));
      Collected collected;
      const Result got = batched(engine, keys, plan, collected, false, beforePublishing ? nullptr : +holdBack);
      expectSame(oneAtATime(keys, plan), got, collected);
      watchdog.progress();
    }
    const DrawEngine::MadeForOthers made = engine.madeForOthers();
    if (beforePublishing) {
      // The stretches after a sleeping one made its uses themselves.
      EXPECT_GT(made.b, 0u);
      EXPECT_GT(made.c, 0u);
    } else {
      EXPECT_GT(made.handOvers, 0u);
    }
  }
}

auto ignoreDraws = [](const DrawPiece&) {};

// A plan built run by run, empty runs among them, is drawn as the same runs
// given at once: the same draws, pieces numbered by the runs as added.
TEST(DrawPlan, BuiltRunByRunDrawsAsTheRunsGivenAtOnce) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 7, .batch = 50, .perThread = 4, .block = 11});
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
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 4, .batch = 8, .perThread = 2});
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
  DrawEngine engine(3, endingSignals, DrawEngine::Tuning{.piece = 16, .batch = 100, .perThread = 10});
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
      DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 4, .batch = 64, .perThread = 8, .block = 5});
      expectMatch(engine, keys, planOf(20));
      expectMatch(engine, keys, planOf(300));
    }
  }
}

// Every kernel set of this processor in the engine: one thread's blocks of
// lengths around the lanes' groups of 16 and 32 (the j of the block after
// made beside the steps), pieces cut inside and at the ends of blocks, the
// real sizes at their edges, and rounds on threads; seeds of every kind.
TEST(DrawEngine, EveryKernelSetAtTheEdgesOfItsBlocksAndPieces) {
  for (const Kernels* set : kernelSets()) {
    SCOPED_TRACE(set->name);
    for (const std::size_t block : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 65u}) {
      for (const std::size_t piece : {7u, 16u, 512u}) {
        SCOPED_TRACE(testing::Message() << "block " << block << ", piece " << piece);
        DrawEngine engine(1, endingSignals, DrawEngine::Tuning{.piece = piece, .batch = 1 << 20, .perThread = 1 << 13, .block = block},
                          *set);
        for (const SeedKind kind : {SeedKind::Mixed, SeedKind::Zero, SeedKind::AboveModulus}) {
          for (const std::uint64_t count : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{33},
                                              std::size_t{65}, 2 * block + 1, 3 * block + 16, std::size_t{500}}) {
            SCOPED_TRACE(count);
            expectMatch(engine, keysOf({37, 99}, kind), planOf(count));
          }
        }
      }
    }
    const DrawEngine::Tuning real;
    for (const int threads : {1, 3}) {
      DrawEngine engine(threads, endingSignals, real, *set);
      for (const std::uint64_t count : {std::uint64_t{real.block} - 1, std::uint64_t{real.block},
                                        3 * std::uint64_t{real.block} + 17, 2 * std::uint64_t{real.perThread} + 33}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " draws");
        expectMatch(engine, keysOf({7, 17}, SeedKind::Mixed), planOf(count));
        expectMatch(engine, keysOf({11, 47}, SeedKind::Typed), {{count, true}});
      }
    }
  }
}

TEST(DrawEngine, WipedEngineDrawsAfresh) {
  DrawEngine engine(2, endingSignals, DrawEngine::Tuning{.piece = 8, .batch = 64, .perThread = 8});
  const KeySet keys = keysOf({7, 17}, SeedKind::Typed);
  Collected collected;
  batched(engine, keys, planOf(200), collected);
  engine.wipe();
  expectMatch(engine, keys, planOf(200));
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
