#pragma once
// The key schedule in batches: many chained draws at once, on several
// threads, with the same results as one chained draw after another.
//
// The seeds' evolution depends only on how many draws were made, never on the
// ranges or the data: after n steps A is 16807^n * A mod M, and B(j) after its
// m-th use is 16807^m * B(j) mod M, the same for C(k). So every draw's j comes
// from A alone; counting how often each j occurred before gives the state of
// every B use, hence every k; the same again gives every C state. A stretch of
// draws on one thread starts from powers of its seeds; the counts of the
// stretches before it (a prefix sum) give the exponents.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "keys/constants.h"
#include "keys/key_set.h"
#include "parallel/worker_pool.h"

namespace qz {

// floor(state * range / M) + 1 for a state below M and a range up to 65536:
// the draw of drawFromState without a division.
constexpr int drawOf(std::uint64_t state, std::uint64_t range) {
  const std::uint64_t y = state * range;
  return static_cast<int>((y + 1 + (y >> 31)) >> 31) + 1;
}

// The same for a range of 2^bits (bits up to 16): M is so close to 2^31 that
// the draw is the state's top bits.
constexpr int drawOfTwoPower(std::uint32_t state, int bits) {
  return static_cast<int>(state >> (31 - bits)) + 1;
}

// 16807 * s mod M for s below M.
constexpr std::uint64_t stepReduced(std::uint64_t s) {
  const std::uint64_t p = kMultiplier * s;
  const std::uint64_t r = (p & kModulus) + (p >> 31);
  return r >= kModulus ? r - kModulus : r;
}

// a * b mod M for a and b below 2^31.
constexpr std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t p = a * b;
  std::uint64_t r = (p & kModulus) + (p >> 31);
  r = (r & kModulus) + (r >> 31);
  return r >= kModulus ? r - kModulus : r;
}

// 16807^m mod M.
std::uint64_t multiplierPower(std::uint64_t m);

// Whether the processor has AVX2, for the loops that have a form for it.
bool hasAvx2();

// Adds n to a counter of any integer type, wrapping as the type wraps.
template <typename T>
void addCount(T& counter, std::uint64_t n) {
  using U = std::make_unsigned_t<T>;
  counter = static_cast<T>(static_cast<U>(static_cast<U>(counter) + static_cast<U>(n)));
}

// Consecutive draws that the statistics log counts (the B use count of j and
// the C use count of k grow by one each), or does not.
struct DrawRun {
  std::uint64_t count = 0;
  bool counting = false;
};

// A plan of draws as the engine reads it: the runs as the draws they start
// at. A caller may build it ahead, on another thread, and hand it to draw().
class DrawPlan {
 public:
  // The plan of these runs, in their order.
  void set(std::span<const DrawRun> runs);
  // Run by run: clear(), then add() for each run in turn (an empty run too:
  // it keeps its place in the numbering of the runs, as in set()).
  void clear();
  void add(std::uint64_t count, bool counting) {
    if (count != 0) {
      start_.push_back(start_.back() + count);
      counting_.push_back(counting ? 1 : 0);
      if (skipped_) index_.push_back(added_);
      anyCounting_ |= counting;
    } else if (!skipped_) {
      numberRuns();
    }
    ++added_;
  }
  std::uint64_t total() const { return start_.back(); }

 private:
  friend class DrawEngine;
  // f(u, v, counting, run) for the parts [u, v) of [begin, end) that lie
  // in one run, each at most `most` draws long.
  template <typename F>
  void pieces(std::uint64_t begin, std::uint64_t end, std::uint64_t most, F&& f) const;
  // From the first empty run on, the runs kept need their places noted.
  void numberRuns();

  std::vector<std::uint64_t> start_{0};  // start_[i]: first draw of run i; last: the total
  std::vector<std::uint8_t> counting_;
  std::vector<std::size_t> index_;       // once skipped_: the run's place in the caller's runs
  std::size_t added_ = 0;
  bool skipped_ = false;                 // an empty run was left out: the places differ
  bool anyCounting_ = false;
};

// Exchanges of two bytes that the one-thread path makes beside the draws
// after, in the order they were added, all before draw() returns: their
// loads and stores fill the time the steps of the seeds wait on memory.
class ByteExchanges {
 public:
  struct Pair {
    std::uint8_t* a;
    std::uint8_t* b;
  };
  // Room for n more exchanges, to be filled in.
  Pair* extend(std::size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    Pair* room = pairs_.get() + size_;
    size_ += n;
    return room;
  }
  const Pair* data() const { return pairs_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t least);

  std::unique_ptr<Pair[]> pairs_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Draws first .. first + size - 1, all of run `run` of the plan (draws
// offset .. offset + size - 1 of it): for each, C(k) after its step, and the
// seeds j and k it used. The caller maps a state to its range with drawOf.
// On the one-thread path, where the pieces come in order, `exchanges` takes
// byte exchanges that the sink leaves to the engine; elsewhere it is null.
struct DrawPiece {
  std::uint64_t first = 0;
  std::size_t size = 0;
  std::size_t run = 0;
  std::uint64_t offset = 0;
  const std::uint32_t* state = nullptr;
  const std::uint8_t* j = nullptr;  // 1..nB
  const std::uint8_t* k = nullptr;  // 1..nC
  ByteExchanges* exchanges = nullptr;
};

class DrawEngine {
 public:
  // Sizes that decide how the work is cut; tests make them small to reach
  // every boundary with few draws.
  struct Tuning {
    std::size_t piece = 512;          // draws handed to the sink at once, at most
    std::size_t batch = 1 << 20;      // draws per round of the threads
    std::size_t perThread = 1 << 13;  // fewest draws worth a thread of their own
    std::size_t block = 2048;         // draws one thread makes at once: the C states of one block
                                      // beside the k of the next and the j of the one after
  };

  explicit DrawEngine(int threads);
  DrawEngine(int threads, Tuning tuning);
  ~DrawEngine();
  DrawEngine(const DrawEngine&) = delete;
  DrawEngine& operator=(const DrawEngine&) = delete;

  int threads() const { return pool_.size(); }
  const Tuning& tuning() const { return tuning_; }
  // The pool, for the caller's own work between rounds of draws.
  WorkerPool& pool() { return pool_; }

  // Makes the draws of the plan, in its order, from the key set, which is
  // left as that many chained draws leave it; the counting ones are added to
  // `counts` (when given). The draws go to sink(const DrawPiece&) in pieces
  // that never cross from one run of the plan into the next. Every draw is
  // handed over once; pieces may come from several threads at once and in
  // any order, so a sink writes only what belongs to its own draws, and must
  // not throw.
  template <typename Sink>
  void draw(KeySet& keys, std::span<const DrawRun> runs, UseCounts* counts, Sink& sink) {
    plan_.set(runs);
    draw(keys, plan_, counts, sink);
  }
  template <typename Sink>
  void draw(KeySet& keys, const DrawPlan& plan, UseCounts* counts, Sink& sink) {
    run(keys, plan, counts, SinkRef{&sink, [](void* s, const DrawPiece& p) { (*static_cast<Sink*>(s))(p); }});
  }

  // Overwrites every buffer that held draws or seeds.
  void wipe();

 private:
  struct SinkRef {
    void* sink;
    void (*call)(void*, const DrawPiece&);
    void operator()(const DrawPiece& p) const { call(sink, p); }
  };
  struct Seeds;
  struct Stretch;
  struct Progress;
  struct Worker;
  struct Block;

  void run(KeySet& keys, const DrawPlan& plan, UseCounts* counts, SinkRef sink);
  void serial(std::uint64_t first, std::uint64_t count, SinkRef sink);
  void round(std::uint64_t first, std::uint64_t count, int workers, SinkRef sink);
  // Hands draws u..v-1 to the sink, their states, j and k at the pointers
  // (draw u first), in pieces that never cross a run.
  // The counting ones among them are counted by the worker; exchanges, when
  // not null, goes with every piece.
  void deliver(std::uint64_t u, std::uint64_t v, std::uint32_t* states, const std::uint8_t* js,
               const std::uint8_t* ks, Worker& w, ByteExchanges* exchanges, SinkRef sink);

  Tuning tuning_;
  WorkerPool pool_;
  std::unique_ptr<Seeds> seeds_;
  DrawPlan plan_;                     // the plan of draw() given runs
  const DrawPlan* current_ = nullptr;  // the plan in hand
  std::vector<Stretch> stretches_;
  std::unique_ptr<Progress[]> progress_;  // one for each stretch
  std::uint64_t rounds_ = 0;
  std::vector<Worker> workers_;
  std::unique_ptr<Block[]> blocks_;  // three: C states made beside the k of the next, the j of the one after
  ByteExchanges exchanges_;          // added while one block is handed on, made beside the next
  bool counting_ = false;            // the run has draws to count, and somewhere to count them
};

}  // namespace qz
