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
//
// The parts: the plan of the draws (draw_plan.h), their hand-over to the
// caller (draw_piece.h), one thread's blocks (serial_draws.h), a round on
// several threads (draw_round.h), and the kernels they run (kernels/).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernels/kernels.h"
#include "keys/key_set.h"
#include "keys/seed_arithmetic.h"
#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "parallel/worker_pool.h"
#include "schedule/draw_piece.h"
#include "schedule/draw_plan.h"
#include "schedule/use_tally.h"

namespace qz {

struct Seeds;
class SerialDraws;
class DrawRound;

class DrawEngine {
 public:
  // Sizes that decide how the work is cut; tests make them small to reach
  // every boundary with few draws.
  struct Tuning {
    std::size_t piece = kDrawPiece;           // draws handed to the sink at once, at most
    std::size_t batch = kDrawBatch;           // draws per round of the threads
    std::size_t perThread = kDrawsPerThread;  // fewest draws worth a thread of their own
    std::size_t block = kDrawBlock;           // draws one thread makes at once
  };

  // Its threads hold the ending signals back for their whole life.
  DrawEngine(int threads, EndingSignals& signals);
  DrawEngine(int threads, EndingSignals& signals, Tuning tuning);
  // With a kernel set of the caller's choice (one of kernelSets(), for a
  // test) in place of the one chosen for the processor.
  DrawEngine(int threads, EndingSignals& signals, Tuning tuning, const Kernels& kernels);
  ~DrawEngine();
  DrawEngine(const DrawEngine&) = delete;
  DrawEngine& operator=(const DrawEngine&) = delete;

  // The run's threads, planned once from the pool's: every share of the
  // caller's work asks this how many threads it takes.
  const ThreadPlan& threadPlan() const { return threadPlan_; }
  // The signals that its threads hold back, for the threads a run starts
  // beside them.
  EndingSignals& signals() const { return pool_.signals(); }
  // The threads that a round of `draws` draws is made on, 1 when they are
  // made on the calling thread alone; the work beside a round's draws asks
  // no more of the pool than that.
  int workersFor(std::uint64_t draws) const {
    return threadPlan_.threadsFor(std::min<std::uint64_t>(draws, tuning_.batch), tuning_.perThread);
  }
  const Tuning& tuning() const { return tuning_; }
  // The kernel set of the run's computation: the draws', and the caller's
  // own loops beside them.
  const Kernels& kernels() const { return kernels_; }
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
    run(keys, plan, counts, PieceSink{&sink, [](void* s, const DrawPiece& p) { (*static_cast<Sink*>(s))(p); }});
  }

  // Makes `count` draws from the key set, each handed to `handOver`, which
  // tallies the counting ones itself; the tallies are added to `counts`
  // when given. For a caller whose draws a plan of runs would only slow.
  void draw(KeySet& keys, std::uint64_t count, const HandOver& handOver, UseCounts* counts);

  // Overwrites every buffer that held draws or seeds.
  void wipe();

  // How often, since the engine was made, a stretch of a round made the uses
  // of B (of C) of a stretch before it itself, that stretch's thread having
  // not yet published them, and how often a thread took over the hand-over
  // of a stretch whose thread made no step: threads the system held back.
  struct MadeForOthers {
    std::uint64_t b = 0, c = 0, handOvers = 0;
  };
  MadeForOthers madeForOthers() const;

 private:
  void run(KeySet& keys, const DrawPlan& plan, UseCounts* counts, PieceSink sink);

  Tuning tuning_;
  const Kernels& kernels_;
  WorkerPool pool_;
  ThreadPlan threadPlan_;
  std::unique_ptr<Seeds> seeds_;
  DrawPlan plan_;  // the plan of draw() given runs
  std::unique_ptr<SerialDraws> serial_;
  std::unique_ptr<DrawRound> round_;
  std::vector<UseTally> tallies_;  // one for each thread
};

}  // namespace qz
