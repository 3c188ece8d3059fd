#include "schedule/draw_round.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "keys/seed_arithmetic.h"
#include "parallel/tuning.h"
#include "parallel/wait_word.h"
#include "platform/secure_zero.h"

namespace qz {

namespace {

// Two runs of steps of one kind (stepB on the B sides or stepC on the C
// sides) side by side: their seeds apart, so that the two chains through
// memory overlap.
template <void (*Step)(const SeedSteps&, std::size_t), std::size_t SeedSteps::*Side>
void stepBoth(const SeedSteps& first, const SeedSteps& second) {
  const SeedSteps one = first, two = second;
  const std::size_t both = std::min(one.*Side, two.*Side);
  std::size_t i = 0;
  for (; i < both; ++i) {
    Step(one, i);
    Step(two, i);
  }
  for (std::size_t n = i; n < one.*Side; ++n) Step(one, n);
  for (std::size_t n = i; n < two.*Side; ++n) Step(two, n);
}

// What a stretch has published of its round.
constexpr std::uint32_t kOwnB = 1;      // Stretch::ownB
constexpr std::uint32_t kThroughB = 2;  // Stretch::throughB
constexpr std::uint32_t kOwnC = 4;      // Stretch::ownC
constexpr std::uint32_t kThroughC = 8;  // Stretch::throughC

// The seeds at the start of each half of a stretch: `from` stepped for the
// uses before it, and the second half's also for the first half's.
template <std::size_t N>
struct HalfSeeds {
  std::array<std::uint64_t, N> before{}, firstHalf{}, first{}, second{};

  void start(const std::uint64_t* from, std::uint64_t size) {
    for (std::uint64_t v = 1; v <= size; ++v) {
      first[v] = mulMod(from[v], multiplierPower(before[v]));
      second[v] = mulMod(first[v], multiplierPower(firstHalf[v]));
    }
  }
};

template <std::size_t N>
void addUses(std::uint64_t* to, const std::array<std::uint64_t, N>& uses, std::uint64_t size) {
  for (std::uint64_t v = 1; v <= size; ++v) to[v] += uses[v];
}

}  // namespace

// A stretch of the round and the uses of the seeds that it publishes for
// the stretches after it. Each array is written once a round, by the thread
// that took the stretch, before the bit of `ready` that says so is set with
// release order; a thread that sees the bit (acquire) reads it, and nothing
// writes it again before the round ends.
struct alignas(64) DrawRound::Stretch {
  std::uint64_t begin = 0, end = 0;
  std::array<std::uint64_t, kCapacityB + 1> ownB{}, throughB{};  // its uses; those up to its end
  std::array<std::uint64_t, kCapacityC + 1> ownC{}, throughC{};
};

// The bits a stretch has published, on a cache line of its own; cleared as
// the round is laid out, which the threads see through the pool's job.
struct alignas(64) DrawRound::Ready {
  std::atomic<std::uint32_t> bits{0};
};

// What one thread works in: the j and k of the stretch in hand (kept from
// one stretch to the next, so that they stay in its own cache), those of a
// stretch whose uses it makes for another, a piece's C states of each half,
// the tallies and seeds of its stretch, and how often it made another's uses.
struct alignas(64) DrawRound::Scratch {
  std::vector<std::uint8_t> js, ks, otherJs, otherKs;
  std::vector<std::uint32_t> states;
  SeedCounts<kCapacityB + 1> seenB;
  SeedCounts<kCapacityC + 1> seenC;
  HalfSeeds<kCapacityB + 1> b;
  HalfSeeds<kCapacityC + 1> c;
  std::array<std::uint64_t, kCapacityB + 1> otherBefore{}, otherB{};
  // How long a look back spins for the uses of B, of C.
  std::chrono::steady_clock::duration spinB{}, spinC{};
  std::uint64_t madeB = 0, madeC = 0;
};

DrawRound::DrawRound(WorkerPool& pool, std::size_t piece, std::size_t perThread, const Kernels& kernels)
    : pool_(pool), piece_(piece), perThread_(perThread), kernels_(kernels) {
  scratch_.resize(static_cast<std::size_t>(pool_.size()));
  for (Scratch& w : scratch_) w.states.resize(2 * piece_);
}

DrawRound::~DrawRound() = default;

void DrawRound::wipe() {
  secureZeroElements(stretches_);
  for (Scratch& w : scratch_) {
    secureZero(w.seenB);
    secureZero(w.seenC);
    secureZero(w.b);
    secureZero(w.c);
    secureZero(w.otherBefore);
    secureZero(w.otherB);
    secureZeroElements(w.states);
    secureZeroElements(w.js);
    secureZeroElements(w.ks);
    secureZeroElements(w.otherJs);
    secureZeroElements(w.otherKs);
  }
}

std::uint64_t DrawRound::madeB() const {
  std::uint64_t n = 0;
  for (const Scratch& w : scratch_) n += w.madeB;
  return n;
}

std::uint64_t DrawRound::madeC() const {
  std::uint64_t n = 0;
  for (const Scratch& w : scratch_) n += w.madeC;
  return n;
}

void DrawRound::draw(Seeds& seeds, std::uint64_t first, std::uint64_t count, int workers, const HandOver& handOver,
                     std::span<UseTally> tallies) {
  const std::size_t stretches = layOut(first, count, workers);
  seeds_ = &seeds;
  first_ = first;
  handOver_ = &handOver;
  tallies_ = tallies.data();
  auto job = [this](std::size_t t, int worker) { stretch(t, worker); };
  pool_.run(workers, stretches, job);
  advance(seeds, count, stretches_[stretches - 1]);
}

std::size_t DrawRound::layOut(std::uint64_t first, std::uint64_t count, int workers) {
  const auto stretches = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      count / (perThread_ / kDrawStretchesPerThread + 1), 1,
      kDrawStretchesPerThread * static_cast<std::uint64_t>(workers)));
  if (stretches_.size() < stretches) {
    stretches_.resize(stretches);
    ready_ = std::make_unique<Ready[]>(stretches);
  }
  std::size_t longest = 0;
  for (std::size_t t = 0; t < stretches; ++t) {
    Stretch& s = stretches_[t];
    s.begin = first + count * t / stretches;
    s.end = first + count * (t + 1) / stretches;
    longest = std::max<std::size_t>(longest, static_cast<std::size_t>(s.end - s.begin));
    ready_[t].bits.store(0, std::memory_order_relaxed);  // seen by the threads through the pool's job
  }
  for (int i = 0; i < workers; ++i) {
    Scratch& w = scratch_[static_cast<std::size_t>(i)];
    if (w.js.size() < longest) {
      for (auto* v : {&w.js, &w.ks, &w.otherJs, &w.otherKs}) v->resize(longest);
    }
  }
  return stretches;
}

void DrawRound::stretch(std::size_t t, int worker) {
  const Seeds& seeds = *seeds_;
  Stretch& s = stretches_[t];
  std::atomic<std::uint32_t>& ready = ready_[t].bits;
  Scratch& w = scratch_[static_cast<std::size_t>(worker)];
  const auto len = static_cast<std::size_t>(s.end - s.begin), half = len / 2;
  std::uint8_t* const js = w.js.data();
  std::uint8_t* const ks = w.ks.data();

  // The j of its draws from A and their uses of B, published; the uses
  // before it, and those through its end published.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  const std::uint64_t a = mulMod(seeds.a, multiplierPower(s.begin - first_));
  kernels_.drawJ(a, len, seeds.nB, js);
  w.b.firstHalf.fill(0);
  w.seenB.add(js, half);
  w.seenB.moveTo(w.b.firstHalf.data(), seeds.nB);
  s.ownB = w.b.firstHalf;
  w.seenB.add(js + half, len - half);
  w.seenB.moveTo(s.ownB.data(), seeds.nB);
  ready.fetch_or(kOwnB, std::memory_order_release);
  // Making the uses of a stretch before it costs about as long as its own
  // took: a look back spins no longer than that for them.
  w.spinB = std::min<Clock::duration>(Clock::now() - started, kLookBackSpinTime);
  w.b.before.fill(0);
  usesBeforeB(t, w, w.b.before.data());
  s.throughB = w.b.before;
  addUses(s.throughB.data(), s.ownB, seeds.nB);
  ready.fetch_or(kThroughB, std::memory_order_release);
  w.b.start(seeds.b.data(), seeds.nB);

  // The k of both halves side by side; their uses of C, and those before
  // and through its end, in the same way.
  SeedSteps one, two;
  one.js = js;
  one.ks = ks;
  one.nBside = half;
  one.b = w.b.first.data();
  one.useKOf(seeds.kOf);
  two = one;
  two.js = js + half;
  two.ks = ks + half;
  two.nBside = len - half;
  two.b = w.b.second.data();
  const Clock::time_point stepped = Clock::now();
  stepBoth<stepB, &SeedSteps::nBside>(one, two);
  w.c.firstHalf.fill(0);
  w.seenC.add(ks, half);
  w.seenC.moveTo(w.c.firstHalf.data(), seeds.nC);
  s.ownC = w.c.firstHalf;
  w.seenC.add(ks + half, len - half);
  w.seenC.moveTo(s.ownC.data(), seeds.nC);
  ready.fetch_or(kOwnC, std::memory_order_release);
  w.spinC = std::min<Clock::duration>(Clock::now() - stepped + w.spinB, kLookBackSpinTime);
  w.c.before.fill(0);
  usesBeforeC(t, w, w.c.before.data());
  s.throughC = w.c.before;
  addUses(s.throughC.data(), s.ownC, seeds.nC);
  ready.fetch_or(kThroughC, std::memory_order_release);
  w.c.start(seeds.c.data(), seeds.nC);

  // The C states, handed on.
  handOnStates(s, w, tallies_[worker]);
}

// Looks back from stretch t: each stretch before it, nearest first, either
// ends the walk with its uses through its end, or adds its own uses, or has
// them made here. The look at each spins at most as long as making them
// would take (w.spinB, w.spinC) and never sleeps, so no wake-up is waited
// for: what a stretch has not published by then this thread makes itself.
void DrawRound::usesBeforeB(std::size_t t, Scratch& w, std::uint64_t* uses) {
  const std::uint64_t nB = seeds_->nB;
  for (std::size_t u = t; u-- > 0;) {
    std::uint32_t bits = 0;
    spinUntil(ready_[u].bits, [](std::uint32_t v) { return (v & (kOwnB | kThroughB)) != 0; }, w.spinB, bits);
    if ((bits & kThroughB) != 0) {
      addUses(uses, stretches_[u].throughB, nB);
      return;
    }
    if ((bits & kOwnB) != 0) {
      addUses(uses, stretches_[u].ownB, nB);
    } else {
      drawJOf(u, w, w.otherJs.data(), uses);
      ++w.madeB;
    }
  }
}

// As usesBeforeB, for the uses of C: a stretch that has not published them
// has its B seeds started (looking back for its uses of B) and its k made
// here.
void DrawRound::usesBeforeC(std::size_t t, Scratch& w, std::uint64_t* uses) {
  const std::uint64_t nC = seeds_->nC;
  for (std::size_t u = t; u-- > 0;) {
    std::uint32_t bits = 0;
    spinUntil(ready_[u].bits, [](std::uint32_t v) { return (v & (kOwnC | kThroughC)) != 0; }, w.spinC, bits);
    if ((bits & kThroughC) != 0) {
      addUses(uses, stretches_[u].throughC, nC);
      return;
    }
    if ((bits & kOwnC) != 0) {
      addUses(uses, stretches_[u].ownC, nC);
    } else {
      makeUsesC(u, w, uses);
      ++w.madeC;
    }
  }
}

void DrawRound::drawJOf(std::size_t u, Scratch& w, std::uint8_t* js, std::uint64_t* uses) const {
  const Stretch& s = stretches_[u];
  const auto len = static_cast<std::size_t>(s.end - s.begin);
  kernels_.drawJ(mulMod(seeds_->a, multiplierPower(s.begin - first_)), len, seeds_->nB, js);
  w.seenB.add(js, len);
  w.seenB.moveTo(uses, seeds_->nB);
}

void DrawRound::makeUsesC(std::size_t u, Scratch& w, std::uint64_t* uses) {
  const Seeds& seeds = *seeds_;
  const Stretch& s = stretches_[u];
  const auto len = static_cast<std::size_t>(s.end - s.begin);
  // The uses of B before it first: that look may make j in otherJs too.
  w.otherBefore.fill(0);
  usesBeforeB(u, w, w.otherBefore.data());
  w.otherB.fill(0);
  drawJOf(u, w, w.otherJs.data(), w.otherB.data());
  for (std::uint64_t v = 1; v <= seeds.nB; ++v) w.otherB[v] = mulMod(seeds.b[v], multiplierPower(w.otherBefore[v]));
  SeedSteps steps;
  steps.js = w.otherJs.data();
  steps.ks = w.otherKs.data();
  steps.nBside = len;
  steps.b = w.otherB.data();
  steps.useKOf(seeds.kOf);
  stepSeeds(steps);
  w.seenC.add(w.otherKs.data(), len);
  w.seenC.moveTo(uses, seeds.nC);
}

void DrawRound::handOnStates(const Stretch& s, Scratch& w, UseTally& tally) {
  const std::uint64_t middle = s.begin + (s.end - s.begin) / 2;
  const std::uint8_t* const js = w.js.data();
  const std::uint8_t* const ks = w.ks.data();
  std::uint32_t* const states = w.states.data();
  // Positions in js and ks are draw numbers less the stretch's begin.
  auto at = [&s](std::uint64_t u) { return static_cast<std::size_t>(u - s.begin); };
  SeedSteps c1, c2;
  c1.c = w.c.first.data();
  c2.c = w.c.second.data();
  for (std::uint64_t u = s.begin, v = middle; u < middle || v < s.end;) {
    const auto n1 = static_cast<std::size_t>(std::min<std::uint64_t>(middle - u, piece_));
    const auto n2 = static_cast<std::size_t>(std::min<std::uint64_t>(s.end - v, piece_));
    c1.kc = ks + at(u);
    c1.states = states;
    c1.nCside = n1;
    c2.kc = ks + at(v);
    c2.states = states + piece_;
    c2.nCside = n2;
    stepBoth<stepC, &SeedSteps::nCside>(c1, c2);
    if (n1 > 0) (*handOver_)(u, u + n1, states, js + at(u), ks + at(u), tally);
    if (n2 > 0) (*handOver_)(v, v + n2, states + piece_, js + at(v), ks + at(v), tally);
    u += n1;
    v += n2;
  }
}

void DrawRound::advance(Seeds& seeds, std::uint64_t count, const Stretch& last) const {
  seeds.a = mulMod(seeds.a, multiplierPower(count));
  for (std::uint64_t v = 1; v <= seeds.nB; ++v) {
    seeds.usedB[v] |= last.throughB[v] != 0 ? 1 : 0;
    seeds.b[v] = mulMod(seeds.b[v], multiplierPower(last.throughB[v]));
  }
  for (std::uint64_t v = 1; v <= seeds.nC; ++v) {
    seeds.usedC[v] |= last.throughC[v] != 0 ? 1 : 0;
    seeds.c[v] = mulMod(seeds.c[v], multiplierPower(last.throughC[v]));
  }
}

}  // namespace qz
