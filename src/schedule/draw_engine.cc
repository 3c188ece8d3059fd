/*
 * Cuts a request for draws into batches and makes each on several threads or on the calling one.
 * The working seeds are loaded from the key set once, carried from batch to batch and stored back
 * at the end. Each thread counts uses in its own tally, and these are merged after the last batch.
 */
#include "schedule/draw_engine.h"

#include "run/secure_zero.h"
#include "schedule/draw_round.h"
#include "schedule/seeds.h"
#include "schedule/serial_draws.h"

namespace qz {

namespace {

DrawEngine::Tuning atLeastOne(DrawEngine::Tuning tuning) {
  tuning.piece = std::max<std::size_t>(tuning.piece, 1);
  // A batch of 0 would leave draw() looping without advancing.
  tuning.batch = std::max<std::size_t>(tuning.batch, 2);
  tuning.perThread = std::max<std::size_t>(tuning.perThread, 1);
  tuning.block = std::max<std::size_t>(tuning.block, 1);
  return tuning;
}

}  // namespace

DrawEngine::DrawEngine(int threads, EndingSignals& signals) : DrawEngine(threads, signals, Tuning{}) {}

DrawEngine::DrawEngine(int threads, EndingSignals& signals, Tuning tuning)
    : DrawEngine(threads, signals, tuning, qz::kernels()) {}

// The pool comes before the members that take its size or keep a reference to it.
DrawEngine::DrawEngine(int threads, EndingSignals& signals, Tuning tuning, const Kernels& kernels)
    : tuning_(atLeastOne(tuning)),
      kernels_(kernels),
      pool_(threads, signals),
      threadPlan_(pool_.size()),
      seeds_(std::make_unique<Seeds>()),
      serial_(std::make_unique<SerialDraws>(tuning_.block, kernels_)),
      round_(std::make_unique<DrawRound>(pool_, tuning_.piece, tuning_.perThread, kernels_)),
      tallies_(static_cast<std::size_t>(pool_.size())) {}

DrawEngine::~DrawEngine() { wipe(); }

void DrawEngine::wipe() {
  secureZero(*seeds_);
  serial_->wipe();
  round_->wipe();
  secureZeroElements(tallies_);
}

DrawEngine::MadeForOthers DrawEngine::madeForOthers() const {
  return {round_->madeB(), round_->madeC(), round_->takenOver()};
}

// Tallying is switched off when there is nowhere to put the counts or no run counts.
void DrawEngine::run(KeySet& keys, const DrawPlan& plan, UseCounts* counts, PieceSink sink) {
  const PlanHandOver handOver(plan, tuning_.piece, counts != nullptr && plan.anyCounting(), kernels_, sink,
                              static_cast<std::uint64_t>(keys.nB), static_cast<std::uint64_t>(keys.nC));
  draw(keys, plan.total(), handOver, counts);
}

// Batch by batch: a round on the threads where the batch is large enough for
// two of them, else one thread's blocks.
void DrawEngine::draw(KeySet& keys, std::uint64_t count, const HandOver& handOver, UseCounts* counts) {
  if (count == 0) return;
  Seeds& seeds = *seeds_;
  seeds.load(keys);
  // With a batch of 1000, 2500 draws go as 1000, 1000 and 500; the workers are chosen anew for
  // each, so the short last one may stay on this thread.
  for (std::uint64_t first = 0; first < count;) {
    const std::uint64_t n = std::min<std::uint64_t>(count - first, tuning_.batch);
    const int workers = workersFor(n);
    if (workers >= 2) {
      round_->draw(seeds, first, n, workers, handOver, tallies_);
    } else {
      serial_->draw(seeds, first, n, handOver, tallies_[0]);
    }
    first += n;
  }
  seeds.store(keys);
  for (UseTally& t : tallies_) {
    if (counts != nullptr) {
      t.moveTo(*counts, seeds.nB, seeds.nC);
    } else {
      // Without counts the tallies are still emptied, or their uses would turn up in a later
      // call's counts.
      t.clear(seeds.nB, seeds.nC);
    }
  }
}

}  // namespace qz
