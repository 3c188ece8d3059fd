// Every kernel set this processor runs against the plain set, at the edges
// of their lanes (lengths 0 to two lanes and one more, starts off the
// vectors' alignment) and at the edges of their values (states 0, 1 and
// M - 1 and either side of every step of a draw; a line scan's end at every
// place), with the bytes around each output watched; and the plain set
// against the definitions it stands for.

#include "kernels/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "keys/generator.h"
#include "keys/seed_arithmetic.h"

namespace qz {
namespace {

// Compares the kernels in two stages. The PlainKernels tests hold drawJ, drawsOf and ordinaryRun
// of the plain set to scalar definitions, and the KernelsMatchPlain tests then take the plain
// set's answer as the expected one for each set that otherSets() returns. A comparison builds two
// equal buffers, want and got, runs one set on each and compares the results. Random inputs come
// from generators with fixed seeds, so a failing case comes back on the next run. Where the plain
// set is the only one, otherSets() is empty and the comparing loops have nothing to run.
constexpr std::size_t kGuard = 40;  // watched bytes before and after an output
constexpr std::uint8_t kUntouched = 0xA5;

// A buffer with watched bytes on either side of `size` elements that start
// `misalign` elements after an aligned place.
template <typename T>
struct Guarded {
  // Guards are counted in elements, not bytes, so 32-bit states have 160 watched bytes on each
  // side. With n = 3 and misalign = 7 the vector holds 90 elements: 47 guards, the output at 47 to
  // 49, then 40 guards.
  std::vector<T> all;
  // The start is kept as an offset rather than a pointer, so a copied Guarded refers to its own
  // vector.
  std::size_t begin, size;
  Guarded(std::size_t n, std::size_t misalign, T fill = T(kUntouched))
      : all(2 * kGuard + misalign + n, fill), begin(kGuard + misalign), size(n) {}
  T* data() { return all.data() + begin; }
  std::vector<T> inside() const { return {all.begin() + begin, all.begin() + begin + size}; }
  // The fill must be the one given to the constructor. Elements inside the output are skipped,
  // because a kernel may rightly write the fill value there.
  bool guardsUntouched(T fill = T(kUntouched)) const {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if ((i < begin || i >= begin + size) && all[i] != fill) return false;
    }
    return true;
  }
};

// The sets beside the plain one, each compared with it.
std::vector<const Kernels*> otherSets() {
  std::vector<const Kernels*> sets;
  for (const Kernels* set : kernelSets()) {
    // Sets are told apart by address, which works because plainKernels() hands out the very object
    // that kernelSets() lists first, as the KernelSets test checks.
    if (set != &plainKernels()) sets.push_back(set);
  }
  return sets;
}

// `most` is included: lengthsUpTo(17, {64}) gives 0 to 17 and then 64, 19 lengths in all. Length 0
// is always among them, so loops that step by the length need a minimum step.
std::vector<std::size_t> lengthsUpTo(std::size_t most, std::initializer_list<std::size_t> more) {
  std::vector<std::size_t> lengths(most + 1);
  std::iota(lengths.begin(), lengths.end(), std::size_t{0});
  lengths.insert(lengths.end(), more);
  return lengths;
}

// States at the edges of the draws of a range: 0, 1, M - 2, M - 1, and the
// states on either side of each step of the draw; then random ones.
std::vector<std::uint32_t> edgeStates(std::uint64_t range, std::size_t random) {
  std::vector<std::uint32_t> states = {0, 1, 2, static_cast<std::uint32_t>(kModulus - 2),
                                       static_cast<std::uint32_t>(kModulus - 1)};
  for (std::uint64_t d = 1; d < range; ++d) {
    // This is d * M / range rounded up. With a small M of 10 and range 3, d = 1 gives (10 + 2) / 3
    // = 4: state 3 has 3 * 3 / 10 = 0 and is still in draw 1, state 4 has 4 * 3 / 10 = 1 and is in
    // draw 2. As d starts at 1 the edge is at least 1, and edge - 1 cannot wrap.
    const std::uint64_t edge = (d * kModulus + range - 1) / range;  // the first state of draw d + 1
    for (const std::uint64_t s : {edge - 1, edge, edge + 1}) {
      if (s < kModulus) states.push_back(static_cast<std::uint32_t>(s));
    }
  }
  // Seeded with the range, so each range has its own random states and the same ones on every run.
  std::mt19937_64 rng(range);
  for (std::size_t i = 0; i < random; ++i) states.push_back(static_cast<std::uint32_t>(rng() % kModulus));
  return states;
}

TEST(KernelSets, ThePlainSetFirstAndTheProgramsUseTheBestOrThePlainOneWhenForced) {
  const auto sets = kernelSets();
  // This has to stop the test: front() and back() below are undefined on an empty list.
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), &plainKernels());
  EXPECT_STREQ(plainKernels().name, "plain");
#if defined(QZ_KERNELS_PLAIN)
  EXPECT_EQ(&kernels(), &plainKernels());
#else
  // The order of the list carries meaning: plain first, best last. A new set added in the wrong
  // place changes which one the programs use.
  EXPECT_EQ(&kernels(), sets.back());
#endif
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The processor is asked directly here, so a detection in kernelSets() that missed AVX2 would
  // not go unnoticed.
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_STREQ(sets.back()->name, "avx2");
  }
#endif
  // Leaves in the test log which sets were really compared on this machine.
  for (const Kernels* set : sets) std::cout << "[ kernels  ] " << set->name << "\n";
}

TEST(PlainKernels, DrawJIsTheDrawOfEachStepOfA) {
  for (const std::uint64_t nB : {1u, 7u, 37u}) {
    for (const std::uint64_t a : {std::uint64_t{0}, std::uint64_t{1}, kModulus - 1, std::uint64_t{123456789}}) {
      std::vector<std::uint8_t> out(300);
      plainKernels().drawJ(a, out.size(), nB, out.data());
      std::uint64_t seed = a;
      for (std::size_t i = 0; i < out.size(); ++i) {
        // The step comes before the draw: out[0] belongs to the state after a, not to a itself.
        seed = minimalStandardNext(seed);
        ASSERT_EQ(out[i], drawFromState(seed, nB)) << "draw " << i << " after " << a;
      }
    }
  }
}

TEST(PlainKernels, DrawsOfIsTheDrawFromEachState) {
  for (const std::uint64_t range : {1u, 2u, 7u, 95u, 128u, 255u}) {
    const std::vector<std::uint32_t> states = edgeStates(range, 1000);
    std::vector<std::uint8_t> out(states.size());
    // Unlike drawJ, no step is made here: each state given is drawn from as it stands. Draws run
    // from 1 to range, so 255 is the largest range whose draws fit the output bytes.
    plainKernels().drawsOf(states.data(), states.size(), range, out.data());
    for (std::size_t i = 0; i < states.size(); ++i) {
      ASSERT_EQ(out[i], drawFromState(states[i], range)) << states[i] << " of " << range;
    }
  }
}

TEST(KernelsMatchPlain, DrawJ) {
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const std::uint64_t nB : {1u, 2u, 7u, 11u, 37u, 255u}) {
      for (const std::uint64_t a : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, kModulus - 2, kModulus - 1,
                                    std::uint64_t{16807}, std::uint64_t{1234567890}}) {
        // 65 is two lanes of 32 bytes and one more, so the lengths cover an empty call, tails
        // alone, and whole vectors with and without a tail. 2049 leaves a tail of one after a long
        // run.
        for (const std::size_t n : lengthsUpTo(65, {96, 1000, 2049})) {
          for (const std::size_t misalign : {0u, 1u, 7u, 31u}) {
            Guarded<std::uint8_t> want(n, misalign), got(n, misalign);
            plainKernels().drawJ(a, n, nB, want.data());
            set->drawJ(a, n, nB, got.data());
            ASSERT_EQ(got.inside(), want.inside()) << "a " << a << ", nB " << nB << ", " << n << " draws";
            ASSERT_TRUE(got.guardsUntouched()) << "a " << a << ", nB " << nB << ", " << n << " draws";
          }
        }
      }
    }
  }
}

TEST(KernelsMatchPlain, ReduceStates) {
  // Lazy states: below M + 2^16, those from M up reduce to a small state.
  std::vector<std::uint32_t> values = {0,
                                       1,
                                       static_cast<std::uint32_t>(kModulus - 1),
                                       static_cast<std::uint32_t>(kModulus),
                                       static_cast<std::uint32_t>(kModulus + 1),
                                       static_cast<std::uint32_t>(kModulus + 65535),
                                       static_cast<std::uint32_t>(kModulus + 65536)};
  std::mt19937_64 rng(3);
  while (values.size() < 64) values.push_back(static_cast<std::uint32_t>(rng() % (kModulus + 65536)));
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const std::size_t n : lengthsUpTo(17, {64})) {
      for (const std::size_t misalign : {0u, 1u, 3u, 7u}) {
        // Rotates the 64 values by 0, 5, 10 and so on to 60, so that the edge values at the front
        // of the list meet different lanes and the tail. At n = 17 and shift 60 the states are
        // values 60 to 63, then 0 to 12.
        for (std::size_t shift = 0; shift < values.size(); shift += 5) {
          Guarded<std::uint32_t> want(n, misalign), got(n, misalign);
          // reduceStates works in place, so each set needs its own copy of the input.
          for (std::size_t i = 0; i < n; ++i) want.data()[i] = got.data()[i] = values[(i + shift) % values.size()];
          plainKernels().reduceStates(want.data(), n);
          set->reduceStates(got.data(), n);
          ASSERT_EQ(got.inside(), want.inside()) << n << " states";
          ASSERT_TRUE(got.guardsUntouched()) << n << " states";
        }
      }
    }
  }
}

TEST(KernelsMatchPlain, DrawsOf) {
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const std::uint64_t range : {1u, 2u, 7u, 95u, 128u, 255u}) {
      const std::vector<std::uint32_t> states = edgeStates(range, 200);
      for (const std::size_t n : lengthsUpTo(17, {64, 255})) {
        for (const std::size_t misalign : {0u, 1u, 5u}) {
          // The minimum step of 7 keeps the loop moving when n is 0; from 7 up the windows lie end
          // to end. A length above the number of states gives no window: range 1 has 5 + 200 = 205
          // states, so 255 is passed over there.
          for (std::size_t from = 0; from + n <= states.size(); from += std::max<std::size_t>(n, 7)) {
            Guarded<std::uint8_t> want(n, misalign), got(n, misalign);
            // The input is shifted like the outputs, so loads as well as stores start off
            // alignment.
            Guarded<std::uint32_t> in(n, misalign);
            std::copy_n(states.begin() + static_cast<std::ptrdiff_t>(from), n, in.data());
            plainKernels().drawsOf(in.data(), n, range, want.data());
            set->drawsOf(in.data(), n, range, got.data());
            ASSERT_EQ(got.inside(), want.inside()) << n << " states from " << from << ", range " << range;
            ASSERT_TRUE(got.guardsUntouched()) << n << " states from " << from << ", range " << range;
          }
        }
      }
    }
  }
}

// The B and C steps of one turn of the one-thread blocks, with the j of the
// block after from A, for sides of every length around the lanes' groups.
TEST(KernelsMatchPlain, StepBlocks) {
  struct Shape {
    std::uint64_t nB, nC;
  };
  // The B side, the C side and the draws after them vary independently, so any of the three may be
  // empty while the others still have work.
  const std::vector<std::size_t> sides = {0, 1, 15, 16, 17, 33, 64, 65, 100};
  const std::vector<std::size_t> after = {0, 1, 15, 16, 17, 31, 32, 33, 65};
  // One generator serves all sets and is not restarted between them, so each set meets different
  // random blocks; only want and got within a case share their input.
  std::mt19937_64 rng(11);
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const Shape shape : {Shape{1, 1}, Shape{7, 17}, Shape{37, 99}}) {
      KOfState kOf;
      // Depends on nC alone, so it is set once per shape and the same one goes to both runs.
      kOf.set(shape.nC);
      for (const std::size_t nBside : sides) {
        for (const std::size_t nCside : sides) {
          for (const std::size_t n : after) {
            for (const std::uint64_t a : {std::uint64_t{1}, kModulus - 1, std::uint64_t{987654321}}) {
              std::vector<std::uint8_t> js(nBside), kc(nCside);
              // Draws count from 1, so j lies in 1 to nB and k in 1 to nC, never 0.
              for (auto& j : js) j = static_cast<std::uint8_t>(1 + rng() % shape.nB);
              for (auto& k : kc) k = static_cast<std::uint8_t>(1 + rng() % shape.nC);
              // One element more than the capacity, so that indices from 1 up to the capacity
              // itself fit.
              std::vector<std::uint64_t> b(kCapacityB + 1), c(kCapacityC + 1);
              // Lazy seeds: some of them M or above.
              for (auto& s : b) s = rng() % 3 == 0 ? kModulus + rng() % 65536 : rng() % kModulus;
              // About one seed in three lies from M to M + 65535, the others below M.
              for (auto& s : c) s = rng() % 3 == 0 ? kModulus + rng() % 65536 : rng() % kModulus;
              // The braces that build want and got below follow this member order: ks takes the B
              // side's length, after takes n, states takes the C side's. Each Out also has its own
              // copy of the seeds b and c, so the first run cannot change what the second starts
              // from.
              struct Out {
                Guarded<std::uint8_t> ks, after;
                Guarded<std::uint32_t> states;
                std::vector<std::uint64_t> b, c;
              };
              auto run = [&](const Kernels& k, Out& out) {
                SeedSteps w;
                w.js = js.data();
                w.ks = out.ks.data();
                w.nBside = nBside;
                w.kc = kc.data();
                w.states = out.states.data();
                w.nCside = nCside;
                w.b = out.b.data();
                w.c = out.c.data();
                w.useKOf(kOf);
                k.stepBlocks(w, a, n, shape.nB, out.after.data());
              };
              // Drawn once for the case, so want and got have the same layout.
              const std::size_t misalign = rng() % 8;
              Out want{{nBside, misalign}, {n, misalign}, {nCside, misalign}, b, c};
              Out got{{nBside, misalign}, {n, misalign}, {nCside, misalign}, b, c};
              run(plainKernels(), want);
              run(*set, got);
              SCOPED_TRACE(testing::Message() << "B side " << nBside << ", C side " << nCside << ", after " << n
                                              << ", nB " << shape.nB << ", a " << a);
              ASSERT_EQ(got.ks.inside(), want.ks.inside());
              ASSERT_EQ(got.states.inside(), want.states.inside());
              ASSERT_EQ(got.after.inside(), want.after.inside());
              // The seed vectors are compared whole, with element 0 and those past nB or nC, so a
              // stray write among the seeds shows as well.
              ASSERT_EQ(got.b, want.b);
              ASSERT_EQ(got.c, want.c);
              ASSERT_TRUE(got.ks.guardsUntouched() && got.states.guardsUntouched() && got.after.guardsUntouched());
            }
          }
        }
      }
    }
  }
}

TEST(KernelsMatchPlain, Substitute) {
  // Every character 1 to 255 with every draw 1 to 95.
  std::string all;
  // Character c with draw r sits at (c - 1) * 95 + (r - 1), 255 * 95 = 24225 pairs in all. Both
  // strings must grow together, since a kernel pairs them by position.
  std::vector<std::uint8_t> allDraws;
  for (int c = 1; c <= 255; ++c) {
    for (int r = 1; r <= 95; ++r) {
      all += static_cast<char>(c);
      allDraws.push_back(static_cast<std::uint8_t>(r));
    }
  }
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const bool encode : {true, false}) {
      SCOPED_TRACE(encode ? "encode" : "decode");
      // Substitution is in place, so both start as fresh copies. Decoding is given the same text
      // as encoding, not its result: this compares sets and is no round trip.
      std::string want = all, got = all;
      plainKernels().substitute(want.data(), allDraws.data(), want.size(), encode);
      set->substitute(got.data(), allDraws.data(), got.size(), encode);
      ASSERT_EQ(got, want);
      for (const std::size_t n : lengthsUpTo(65, {255})) {
        for (const std::size_t misalign : {0u, 1u, 17u, 31u}) {
          // 4099 is 43 * 95 + 14, so each window starts 43 characters and 14 draws further on, and
          // the short lengths do not meet the same draws each time.
          for (std::size_t from = 0; from + n <= all.size(); from += 4099) {
            Guarded<char> textWant(n, misalign), textGot(n, misalign);
            Guarded<std::uint8_t> draws(n, misalign);
            std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(from), n, textWant.data());
            std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(from), n, textGot.data());
            std::copy_n(allDraws.begin() + static_cast<std::ptrdiff_t>(from), n, draws.data());
            plainKernels().substitute(textWant.data(), draws.data(), n, encode);
            set->substitute(textGot.data(), draws.data(), n, encode);
            ASSERT_EQ(textGot.inside(), textWant.inside()) << n << " characters from " << from;
            ASSERT_TRUE(textGot.guardsUntouched(static_cast<char>(kUntouched))) << n << " characters";
          }
        }
      }
    }
  }
}

// Runs of ordinary characters ended by each of CR, LF and NUL at every
// place, or by none, with more of them in the spare bytes past the end.
struct ScanCase {
  // The spare bytes let a kernel load whole vectors past n; they may be read but must not count in
  // the answer.
  std::string bytes;  // n bytes, then kScanSlack spare ones
  std::size_t n;
};
std::vector<ScanCase> scanCases() {
  std::vector<ScanCase> cases;
  std::mt19937 rng(13);
  for (const std::size_t n : lengthsUpTo(49, {64, 255, 1000})) {
    for (const char end : {'\r', '\n', '\0'}) {
      // at == n leaves the run without an end. It is reached for every n below 40 and, with steps
      // of 7, where 7 divides n, as at 42 and 49.
      for (std::size_t at = 0; at <= n; at += n < 40 ? 1 : 7) {
        std::string bytes(n + kScanSlack, 'x');
        // Gives 1 to 9 or 14 to 255, just clear of NUL, LF (10) and CR (13). Bytes from 128 up are
        // included, which a signed comparison would take for negative.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 7 == 0 ? 1 + rng() % 9 : 14 + rng() % 242);
        // Ends in the spare bytes catch a scan that forgets to cap its answer at n.
        for (std::size_t i = n; i < bytes.size(); ++i) bytes[i] = "\r\n"[rng() % 2];
        if (at < n) bytes[at] = end;
        // A second end three bytes on: the answer must be the first one, even when both fall in
        // one vector.
        if (at + 3 < n && rng() % 2 == 0) bytes[at + 3] = '\n';
        cases.push_back({bytes, n});
      }
    }
  }
  return cases;
}

TEST(PlainKernels, OrdinaryRunEndsAtTheFirstCrLfOrNul) {
  for (const ScanCase& c : scanCases()) {
    // The length 3 is needed, as the NUL would otherwise end the literal. The search also sees the
    // spare bytes, so a run without an end is found at n or later and min brings it back to n.
    const std::size_t end = c.bytes.find_first_of(std::string("\r\n\0", 3));
    ASSERT_EQ(plainKernels().ordinaryRun(c.bytes.data(), c.n), std::min(end, c.n)) << c.n << " bytes";
  }
}

TEST(KernelsMatchPlain, OrdinaryRun) {
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const ScanCase& c : scanCases()) {
      for (const std::size_t misalign : {0u, 1u, 15u}) {
        // Sized for the spare bytes too, so reads past c.n find the same bytes as in the case.
        Guarded<char> in(c.bytes.size(), misalign);
        std::copy(c.bytes.begin(), c.bytes.end(), in.data());
        ASSERT_EQ(set->ordinaryRun(in.data(), c.n), plainKernels().ordinaryRun(in.data(), c.n))
            << c.n << " bytes, misaligned by " << misalign;
      }
    }
  }
}

// Tables of 1024 bit numbers: a random permutation, and one whose pairs
// lie within one byte, or in neighbouring bytes.
std::vector<std::vector<std::uint16_t>> bitTables() {
  std::vector<std::vector<std::uint16_t>> tables;
  // 1024 bits are the 128 bytes of one block in the test below. Entry i is paired with entry i +
  // 512, and each table holds every bit number once.
  std::vector<std::uint16_t> t(1024);
  std::iota(t.begin(), t.end(), std::uint16_t{0});
  std::mt19937 rng(5);
  std::shuffle(t.begin(), t.end(), rng);
  tables.push_back(t);
  for (std::size_t i = 0; i < 512; ++i) {
    // Pair i is bits 2i and 2i + 1, which share a byte: pair 5 is bits 10 and 11, both in byte 1.
    t[i] = static_cast<std::uint16_t>(2 * i);
    t[i + 512] = static_cast<std::uint16_t>(2 * i + 1);
  }
  tables.push_back(t);
  for (std::size_t i = 0; i < 512; ++i) {
    t[i] = static_cast<std::uint16_t>(i);
    // Pairs run from far apart to adjacent: pair 0 is bits 0 and 1023, in bytes 0 and 127, and
    // pair 511 is bits 511 and 512, in bytes 63 and 64.
    t[i + 512] = static_cast<std::uint16_t>(1023 - i);
  }
  tables.push_back(t);
  return tables;
}

TEST(KernelsMatchPlain, TransposeBits) {
  std::mt19937 rng(9);
  for (const Kernels* set : otherSets()) {
    SCOPED_TRACE(set->name);
    for (const auto& table : bitTables()) {
      // Runs from no block to a full group, so partly filled groups are covered too.
      for (std::size_t count = 0; count <= kBitSliceBlocks; ++count) {
        std::vector<std::vector<std::uint8_t>> want(kBitSliceBlocks, std::vector<std::uint8_t>(128));
        for (std::size_t n = 0; n < kBitSliceBlocks; ++n) {
          // Moving bits about within a block of all ones or all zeros leaves it as it was, so a
          // bit that strays in from another block stands out in blocks 2 and 5.
          for (auto& byte : want[n]) byte = static_cast<std::uint8_t>(n == 2 ? 255 : n == 5 ? 0 : rng());
        }
        // Copied before the pointers are taken, so the two pointer arrays lead to separate
        // storage.
        auto got = want;
        std::uint8_t* wantBlocks[kBitSliceBlocks];
        std::uint8_t* gotBlocks[kBitSliceBlocks];
        for (std::size_t n = 0; n < kBitSliceBlocks; ++n) {
          wantBlocks[n] = want[n].data();
          gotBlocks[n] = got[n].data();
        }
        plainKernels().transposeBits(wantBlocks, count, table.data());
        set->transposeBits(gotBlocks, count, table.data());
        ASSERT_EQ(got, want) << count << " blocks";  // the blocks past count are untouched by both
      }
    }
  }
}

}  // namespace
}  // namespace qz
