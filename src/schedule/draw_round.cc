#include "schedule/draw_round.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "keys/seed_arithmetic.h"
#include "parallel/tuning.h"
#include "parallel/wait_word.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

// The seeds of one kind of a stretch. The stretch is stepped in two halves
// side by side: each half has its seeds, the second's being the first's
// stepped once for every use that the first half makes.
template <std::size_t N>
struct StretchSeeds {
  std::array<std::uint64_t, N> first{}, second{};  // at the start of each half
  std::array<std::uint64_t, N> firstHalf{};        // the uses of the first half
  std::array<std::uint64_t, N> through{};          // the uses of every draw up to the stretch's end
};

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

}  // namespace

struct alignas(64) DrawRound::Stretch {
  std::uint64_t begin = 0, end = 0;
  StretchSeeds<kCapacityB + 1> b;
  StretchSeeds<kCapacityC + 1> c;
};

// How far a stretch has come in its round: the round's number times four
// plus the stage, set to stage 0 of the round as the round is laid out.
// The stretch after it spins on the mark, and past its spin sleeps on the
// bell, which the pass rings.
struct alignas(64) DrawRound::Progress {
  static constexpr std::uint32_t kCountedB = 1;  // b.through is complete
  static constexpr std::uint32_t kCountedC = 2;  // c.through is complete
  std::atomic<std::uint32_t> mark{0};
  WaitWord bell;

  static std::uint32_t markOf(std::uint64_t round, std::uint32_t stage) {
    return static_cast<std::uint32_t>(4 * round) + stage;
  }
  void begin(std::uint64_t round) { mark.store(markOf(round, 0), std::memory_order_relaxed); }
  void pass(std::uint64_t round, std::uint32_t stage) {
    mark.store(markOf(round, stage), std::memory_order_seq_cst);
    bell.ring();
  }
  // Waits until the stretch has passed the stage of the round; whether the
  // wait slept. The wait is short, as the stretch was taken before the one
  // that waits for it, unless the system holds its thread back.
  bool await(std::uint64_t round, std::uint32_t stage) const {
    const std::uint32_t want = markOf(round, stage);
    // The mark is of this round, so their difference, which wraps with
    // them, tells.
    auto passed = [&](std::uint32_t) {
      return static_cast<std::int32_t>(mark.load(std::memory_order_seq_cst) - want) >= 0;
    };
    bool slept = false;
    bell.await(passed, kRoundSpinTime, &slept);
    return slept;
  }
};

// What one thread works in: the j and k of the stretch in hand (kept from
// one stretch to the next, so that they stay in its own cache), a piece's C
// states of each half, and the tallies of the stretch's seeds.
struct alignas(64) DrawRound::Scratch {
  std::vector<std::uint8_t> js, ks;
  std::vector<std::uint32_t> states;
  SeedCounts<kCapacityB + 1> seenB;
  SeedCounts<kCapacityC + 1> seenC;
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
    secureZeroElements(w.states);
    secureZeroElements(w.js);
    secureZeroElements(w.ks);
  }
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
  ++rounds_;
  const auto stretches = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      count / (perThread_ / kDrawStretchesPerThread + 1), 1,
      kDrawStretchesPerThread * static_cast<std::uint64_t>(workers)));
  if (stretches_.size() < stretches) {
    stretches_.resize(stretches);
    progress_ = std::make_unique<Progress[]>(stretches);
  }
  std::size_t longest = 0;
  for (std::size_t t = 0; t < stretches; ++t) {
    Stretch& s = stretches_[t];
    s.begin = first + count * t / stretches;
    s.end = first + count * (t + 1) / stretches;
    longest = std::max<std::size_t>(longest, static_cast<std::size_t>(s.end - s.begin));
    progress_[t].begin(rounds_);  // seen by the threads through the pool's job
  }
  for (int i = 0; i < workers; ++i) {
    Scratch& w = scratch_[static_cast<std::size_t>(i)];
    if (w.js.size() < longest) {
      w.js.resize(longest);
      w.ks.resize(longest);
    }
  }
  stretchesInRound_ = stretches;
  return stretches;
}

void DrawRound::stretch(std::size_t t, int worker) {
  const Seeds& seeds = *seeds_;
  Stretch& s = stretches_[t];
  Scratch& w = scratch_[static_cast<std::size_t>(worker)];
  const Stretch* before = t > 0 ? &stretches_[t - 1] : nullptr;
  const auto len = static_cast<std::size_t>(s.end - s.begin), half = len / 2;
  std::uint8_t* const js = w.js.data();
  std::uint8_t* const ks = w.ks.data();

  // The j of its draws from A, and the B seeds at the start of its halves.
  const std::uint64_t a = mulMod(seeds.a, multiplierPower(s.begin - first_));
  kernels_.drawJ(a, len, seeds.nB, js);
  startSeeds(t, w.seenB, js, len, seeds.b.data(), s.b, before != nullptr ? &before->b : nullptr, seeds.nB,
             Progress::kCountedB);

  // The k of both halves side by side, and the C seeds at their start.
  SeedSteps one, two;
  one.js = js;
  one.ks = ks;
  one.nBside = half;
  one.b = s.b.first.data();
  one.useKOf(seeds.kOf);
  two = one;
  two.js = js + half;
  two.ks = ks + half;
  two.nBside = len - half;
  two.b = s.b.second.data();
  stepBoth<stepB, &SeedSteps::nBside>(one, two);
  startSeeds(t, w.seenC, ks, len, seeds.c.data(), s.c, before != nullptr ? &before->c : nullptr, seeds.nC,
             Progress::kCountedC);

  // The C states, handed on.
  handOnStates(s, w, tallies_[worker]);
}

// Counts the stretch's uses of the seeds 1..size (`used`, len draws) in
// both halves, waits until the stretch before it has passed on the uses
// before (`before`, none for the first), starts both halves from those and
// the seeds at the round's start (`from`), and passes on the sum with its
// own uses added.
template <typename Seen, typename Kind>
void DrawRound::startSeeds(std::size_t t, Seen& seen, const std::uint8_t* used, std::size_t len,
                           const std::uint64_t* from, Kind& to, const Kind* before, std::uint64_t size,
                           std::uint32_t stage) {
  const std::size_t half = len / 2;
  std::fill_n(to.firstHalf.data(), size + 1, 0);
  seen.add(used, half);
  seen.moveTo(to.firstHalf.data(), size);
  std::copy_n(to.firstHalf.data(), size + 1, to.through.data());
  seen.add(used + half, len - half);
  seen.moveTo(to.through.data(), size);
  // Between the wait and the pass only the sum, so that the stretches
  // after it, which wait in turn, wait the least; the powers come after
  // (the uses before stay as they are once passed on).
  bool slept = false;
  if (before != nullptr) {
    slept = progress_[t - 1].await(rounds_, stage);
    for (std::uint64_t v = 1; v <= size; ++v) to.through[v] += before->through[v];
  }
  progress_[t].pass(rounds_, stage);
  // A stretch that slept was held up with those after it, which may sleep
  // too: each wakes only when the one before passes, so the wake-ups, which
  // take far longer than a pass, would follow one another. Woken now, the
  // next ones spin, and the passes go on at a spinning thread's pace.
  if (slept) {
    for (std::size_t u = t + 1; u < std::min(t + 1 + scratch_.size(), stretchesInRound_); ++u) progress_[u].bell.ring();
  }
  for (std::uint64_t v = 1; v <= size; ++v) {
    const std::uint64_t uses = before != nullptr ? before->through[v] : 0;
    to.first[v] = mulMod(from[v], multiplierPower(uses));
    to.second[v] = mulMod(to.first[v], multiplierPower(to.firstHalf[v]));
  }
}

void DrawRound::handOnStates(Stretch& s, Scratch& w, UseTally& tally) {
  const std::uint64_t middle = s.begin + (s.end - s.begin) / 2;
  const std::uint8_t* const js = w.js.data();
  const std::uint8_t* const ks = w.ks.data();
  std::uint32_t* const states = w.states.data();
  // Positions in js and ks are draw numbers less the stretch's begin.
  auto at = [&s](std::uint64_t u) { return static_cast<std::size_t>(u - s.begin); };
  SeedSteps c1, c2;
  c1.c = s.c.first.data();
  c2.c = s.c.second.data();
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
    seeds.usedB[v] |= last.b.through[v] != 0 ? 1 : 0;
    seeds.b[v] = mulMod(seeds.b[v], multiplierPower(last.b.through[v]));
  }
  for (std::uint64_t v = 1; v <= seeds.nC; ++v) {
    seeds.usedC[v] |= last.c.through[v] != 0 ? 1 : 0;
    seeds.c[v] = mulMod(seeds.c[v], multiplierPower(last.c.through[v]));
  }
}

}  // namespace qz
