#include "schedule/draw_round.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "keys/seed_arithmetic.h"
#include "parallel/tuning.h"
#include "parallel/wait_word.h"
#include "run/secure_zero.h"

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

  // The uses of seeds 1..size by `used` (len draws) counted: the first
  // half's here, the whole stretch's in `own`.
  template <typename Seen>
  void count(Seen& seen, const std::uint8_t* used, std::size_t len, std::uint64_t size,
             std::array<std::uint64_t, N>& own) {
    const std::size_t half = len / 2;
    firstHalf.fill(0);
    seen.add(used, half);
    seen.moveTo(firstHalf.data(), size);
    own = firstHalf;
    seen.add(used + half, len - half);
    seen.moveTo(own.data(), size);
  }
  void start(const std::uint64_t* from, std::uint64_t size) {
    for (std::uint64_t v = 1; v <= size; ++v) {
      first[v] = mulMod(from[v], multiplierPower(before[v]));
      second[v] = mulMod(first[v], multiplierPower(firstHalf[v]));
    }
  }
};

// Never a stretch's progress (progressOf): its units are all taken.
constexpr std::uint64_t kNoUnitsLeft = ~std::uint64_t{0};

void addUses(std::uint64_t* to, const std::uint64_t* uses, std::uint64_t size) {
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
  // The units of its C states not taken yet, [front, back): front << 32 |
  // back. Its own thread takes them from the front, one at a time; a
  // thread that takes over from a stretch held back, from the back.
  std::atomic<std::uint64_t> units{0};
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
  std::array<std::uint64_t, kCapacityC + 1> otherBeforeC{}, otherUsesC{};
  // What takeOver() last saw of each stretch's progress, and since when.
  std::vector<std::uint64_t> seen;
  std::vector<std::chrono::steady_clock::time_point> since;
  // How long a look back spins for the uses of B, of C.
  std::chrono::steady_clock::duration spinB{}, spinC{};
  std::uint64_t madeB = 0, madeC = 0, takenOver = 0;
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
    secureZero(w.otherBeforeC);
    secureZero(w.otherUsesC);
    secureZeroElements(w.states);
    secureZeroElements(w.js);
    secureZeroElements(w.ks);
    secureZeroElements(w.otherJs);
    secureZeroElements(w.otherKs);
  }
}

std::uint64_t DrawRound::total(std::uint64_t Scratch::*count) const {
  std::uint64_t n = 0;
  for (const Scratch& w : scratch_) n += w.*count;
  return n;
}

std::uint64_t DrawRound::madeB() const { return total(&Scratch::madeB); }
std::uint64_t DrawRound::madeC() const { return total(&Scratch::madeC); }
std::uint64_t DrawRound::takenOver() const { return total(&Scratch::takenOver); }

void DrawRound::draw(Seeds& seeds, std::uint64_t first, std::uint64_t count, int workers, const HandOver& handOver,
                     std::span<UseTally> tallies) {
  const std::size_t stretches = layOut(first, count, workers);
  seeds_ = &seeds;
  first_ = first;
  handOver_ = &handOver;
  tallies_ = tallies.data();
  // After the stretches, an item for each thread but one that takes over
  // from stretches held back: the threads left without a stretch take them.
  auto job = [this, stretches](std::size_t t, int worker) {
    if (t < stretches) {
      stretch(t, worker);
    } else {
      takeOver(stretches, worker);
    }
  };
  pool_.run(workers, stretches + static_cast<std::size_t>(workers) - 1, job);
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
    // Seen by the threads through the pool's job.
    ready_[t].bits.store(0, std::memory_order_relaxed);
    ready_[t].units.store(unitsOf(static_cast<std::size_t>(s.end - s.begin)), std::memory_order_relaxed);
  }
  for (int i = 0; i < workers; ++i) {
    Scratch& w = scratch_[static_cast<std::size_t>(i)];
    w.seen.resize(stretches);
    w.since.resize(stretches);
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
  w.b.count(w.seenB, js, len, seeds.nB, s.ownB);
  ready.fetch_or(kOwnB, std::memory_order_release);
  // Making the uses of a stretch before it costs about as long as its own
  // took: a look back spins no longer than that for them.
  w.spinB = std::min<Clock::duration>(Clock::now() - started, kLookBackSpinTime);
  w.b.before.fill(0);
  usesBefore<false>(t, w, w.b.before.data());
  s.throughB = w.b.before;
  addUses(s.throughB.data(), s.ownB.data(), seeds.nB);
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
  w.c.count(w.seenC, ks, len, seeds.nC, s.ownC);
  ready.fetch_or(kOwnC, std::memory_order_release);
  w.spinC = std::min<Clock::duration>(Clock::now() - stepped + w.spinB, kLookBackSpinTime);
  w.c.before.fill(0);
  usesBefore<true>(t, w, w.c.before.data());
  s.throughC = w.c.before;
  addUses(s.throughC.data(), s.ownC.data(), seeds.nC);
  ready.fetch_or(kThroughC, std::memory_order_release);
  w.c.start(seeds.c.data(), seeds.nC);

  // The C states, handed on unit by unit, while no other thread has taken
  // them over.
  handOnStates(s, t, w, tallies_[worker]);
}

// Looks back from stretch t: each stretch before it, nearest first, either
// ends the walk with its uses through its end, or adds its own uses, or has
// them made here (for C, its B seeds started, looking back for its uses of
// B, and its k made). The look at each spins at most as long as making them
// would take (w.spinB, w.spinC) and never sleeps, so no wake-up is waited
// for: what a stretch has not published by then this thread makes itself.
template <bool OfC>
void DrawRound::usesBefore(std::size_t t, Scratch& w, std::uint64_t* uses) {
  constexpr std::uint32_t own = OfC ? kOwnC : kOwnB, through = OfC ? kThroughC : kThroughB;
  const std::uint64_t size = OfC ? seeds_->nC : seeds_->nB;
  for (std::size_t u = t; u-- > 0;) {
    std::uint32_t bits = 0;
    spinUntil(ready_[u].bits, [](std::uint32_t v) { return (v & (own | through)) != 0; }, OfC ? w.spinC : w.spinB,
              bits);
    const Stretch& s = stretches_[u];
    if ((bits & through) != 0) {
      addUses(uses, OfC ? s.throughC.data() : s.throughB.data(), size);
      return;
    }
    if ((bits & own) != 0) {
      addUses(uses, OfC ? s.ownC.data() : s.ownB.data(), size);
    } else if constexpr (OfC) {
      makeUsesC(u, w, uses);
      ++w.madeC;
    } else {
      drawJOf(u, w.otherJs.data());
      w.seenB.add(w.otherJs.data(), static_cast<std::size_t>(s.end - s.begin));
      w.seenB.moveTo(uses, size);
      ++w.madeB;
    }
  }
}

void DrawRound::drawJOf(std::size_t u, std::uint8_t* js) const {
  const Stretch& s = stretches_[u];
  kernels_.drawJ(mulMod(seeds_->a, multiplierPower(s.begin - first_)), static_cast<std::size_t>(s.end - s.begin),
                 seeds_->nB, js);
}

void DrawRound::makeKs(std::size_t u, Scratch& w) {
  const Seeds& seeds = *seeds_;
  const Stretch& s = stretches_[u];
  const auto len = static_cast<std::size_t>(s.end - s.begin);
  // The uses of B before it first: that look may make j in otherJs too.
  w.otherBefore.fill(0);
  usesBefore<false>(u, w, w.otherBefore.data());
  drawJOf(u, w.otherJs.data());
  for (std::uint64_t v = 1; v <= seeds.nB; ++v) w.otherB[v] = mulMod(seeds.b[v], multiplierPower(w.otherBefore[v]));
  SeedSteps steps;
  steps.js = w.otherJs.data();
  steps.ks = w.otherKs.data();
  steps.nBside = len;
  steps.b = w.otherB.data();
  steps.useKOf(seeds.kOf);
  stepSeeds(steps);
}

void DrawRound::makeUsesC(std::size_t u, Scratch& w, std::uint64_t* uses) {
  const Stretch& s = stretches_[u];
  makeKs(u, w);
  w.seenC.add(w.otherKs.data(), static_cast<std::size_t>(s.end - s.begin));
  w.seenC.moveTo(uses, seeds_->nC);
}

std::uint64_t DrawRound::unitsOf(std::size_t len) const {
  return (len - len / 2 + piece_ - 1) / piece_;  // the second half is the longer
}

void DrawRound::handOnStates(const Stretch& s, std::size_t t, Scratch& w, UseTally& tally) {
  std::atomic<std::uint64_t>& units = ready_[t].units;
  UnitSeeds seeds{w.c.first, w.c.second};
  for (std::uint64_t u = units.load(std::memory_order_acquire);;) {
    const std::uint64_t front = u >> 32, back = u & 0xffffffffu;
    if (front >= back) return;
    if (!units.compare_exchange_weak(u, u + (std::uint64_t{1} << 32), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      continue;
    }
    handOnUnit(s, front, w.js.data(), w.ks.data(), seeds, w, tally);
    u = units.load(std::memory_order_acquire);
  }
}

// Unit q of a stretch: the q-th piece of each half, their C states made
// from `seeds` (at the unit's start, left at its end) and handed on.
void DrawRound::handOnUnit(const Stretch& s, std::uint64_t q, const std::uint8_t* js, const std::uint8_t* ks,
                           UnitSeeds& seeds, Scratch& w, UseTally& tally) {
  const auto len = static_cast<std::size_t>(s.end - s.begin), half = len / 2;
  const std::size_t from = static_cast<std::size_t>(q) * piece_;
  const std::size_t n1 = from < half ? std::min(half - from, piece_) : 0;
  const std::size_t n2 = std::min(len - half - from, piece_);
  std::uint32_t* const states = w.states.data();
  SeedSteps c1, c2;
  c1.c = seeds.first.data();
  c1.kc = ks + from;
  c1.states = states;
  c1.nCside = n1;
  c2.c = seeds.second.data();
  c2.kc = ks + half + from;
  c2.states = states + piece_;
  c2.nCside = n2;
  stepBoth<stepC, &SeedSteps::nCside>(c1, c2);
  if (n1 > 0) (*handOver_)(s.begin + from, s.begin + from + n1, states, js + from, ks + from, tally);
  const std::uint64_t v = s.begin + half + from;
  (*handOver_)(v, v + n2, states + piece_, js + half + from, ks + half + from, tally);
}

// A thread left without a stretch: while some stretch has units of its C
// states left, it watches them; one whose thread has made no step for
// kTakeOverTime the system holds back, and this thread takes the back half
// of its units over, its j and k made here. It never sleeps, and it ends
// once no stretch has a unit left to take, so a round never waits for it
// beyond the unit in its hands.
void DrawRound::takeOver(std::size_t stretches, int worker) {
  using Clock = std::chrono::steady_clock;
  Scratch& w = scratch_[static_cast<std::size_t>(worker)];
  const Clock::time_point start = Clock::now();
  for (std::size_t t = 0; t < stretches; ++t) {
    w.seen[t] = progressOf(t);
    w.since[t] = start;
  }
  for (unsigned i = 1;; ++i) {
    spinPause();
    const bool timed = i % 32 == 0;  // the clock is read now and then only
    const Clock::time_point now = timed ? Clock::now() : start;
    bool left = false;
    for (std::size_t t = 0; t < stretches; ++t) {
      const std::uint64_t p = progressOf(t);
      if (p == kNoUnitsLeft) continue;
      left = true;
      if (p != w.seen[t]) {
        w.seen[t] = p;
        w.since[t] = Clock::now();
      } else if (timed && now - w.since[t] >= kTakeOverTime) {
        takeOverFrom(t, w, tallies_[worker]);
        w.seen[t] = progressOf(t);
        w.since[t] = Clock::now();
      }
    }
    if (!left) return;
  }
}

// What a stretch's progress shows: its bits and its units' word, or
// kNoUnitsLeft.
std::uint64_t DrawRound::progressOf(std::size_t t) const {
  const std::uint64_t u = ready_[t].units.load(std::memory_order_acquire);
  if ((u >> 32) >= (u & 0xffffffffu)) return kNoUnitsLeft;
  // The front of the units stays far below 2^28: shifted, it keeps clear of
  // the bits.
  return (u << 4) ^ ready_[t].bits.load(std::memory_order_acquire);
}

void DrawRound::takeOverFrom(std::size_t t, Scratch& w, UseTally& tally) {
  const Seeds& seeds = *seeds_;
  const Stretch& s = stretches_[t];
  const auto len = static_cast<std::size_t>(s.end - s.begin), half = len / 2;
  // The units first, so that the threads watching with this one see the
  // step and take no others over.
  std::atomic<std::uint64_t>& units = ready_[t].units;
  std::uint64_t u = units.load(std::memory_order_acquire), middle = 0, back = 0;
  do {
    const std::uint64_t front = u >> 32;
    back = u & 0xffffffffu;
    if (front >= back) return;  // its thread went on meanwhile and took them all
    middle = front + (back - front) / 2;
  } while (!units.compare_exchange_weak(u, (u & ~std::uint64_t{0xffffffffu}) | middle, std::memory_order_acq_rel,
                                        std::memory_order_acquire));
  // The uses of C before it first: that look may make k in otherKs too.
  std::array<std::uint64_t, kCapacityC + 1>& before = w.otherBeforeC;
  before.fill(0);
  usesBefore<true>(t, w, before.data());
  makeKs(t, w);
  // The C seeds at the start of unit `middle` of each half.
  const std::size_t from = static_cast<std::size_t>(middle) * piece_;
  UnitSeeds at{};
  std::array<std::uint64_t, kCapacityC + 1>& uses = w.otherUsesC;
  uses.fill(0);
  w.seenC.add(w.otherKs.data(), std::min(from, half));
  w.seenC.moveTo(uses.data(), seeds.nC);
  for (std::uint64_t v = 1; v <= seeds.nC; ++v) at.first[v] = mulMod(seeds.c[v], multiplierPower(before[v] + uses[v]));
  uses.fill(0);
  w.seenC.add(w.otherKs.data(), half);
  w.seenC.add(w.otherKs.data() + half, from);
  w.seenC.moveTo(uses.data(), seeds.nC);
  for (std::uint64_t v = 1; v <= seeds.nC; ++v) at.second[v] = mulMod(seeds.c[v], multiplierPower(before[v] + uses[v]));
  for (std::uint64_t q = middle; q < back; ++q) handOnUnit(s, q, w.otherJs.data(), w.otherKs.data(), at, w, tally);
  ++w.takenOver;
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
