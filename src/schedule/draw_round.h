#pragma once
// The draws of a round on several threads. The round is cut into stretches
// that the threads take in turn, more stretches than threads, so that a
// thread the system holds back delays only its own stretch. Each stretch
// makes the j of its draws from A and counts its uses of each B seed; once
// the stretch before it has added its own counts to those before, it starts
// its B seeds from their sum (powers of the seeds at the round's start) and
// passes on the sum with its counts added; it makes its k, and in the same
// way counts and starts its C seeds; then it makes its C states and hands
// them on. A stretch waits only for the one before it, which was taken
// first, so every wait ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernels/kernels.h"
#include "parallel/worker_pool.h"
#include "schedule/draw_piece.h"
#include "schedule/seeds.h"
#include "schedule/use_tally.h"

namespace qz {

class DrawRound {
 public:
  // Pieces of at most `piece` draws are handed on; a thread is worth it
  // from `perThread` draws on.
  DrawRound(WorkerPool& pool, std::size_t piece, std::size_t perThread, const Kernels& kernels);
  ~DrawRound();
  DrawRound(const DrawRound&) = delete;
  DrawRound& operator=(const DrawRound&) = delete;

  // Draws first..first+count-1 on `workers` threads (2 or more), each
  // thread's tallied in its own of `tallies`; the seeds advanced past them.
  void draw(Seeds& seeds, std::uint64_t first, std::uint64_t count, int workers, const HandOver& handOver,
            std::span<UseTally> tallies);
  void wipe();

 private:
  struct Stretch;
  struct Progress;
  struct Scratch;

  // Cuts the round into stretches; returns how many.
  std::size_t layOut(std::uint64_t first, std::uint64_t count, int workers);
  // The whole work of stretch t, on thread `worker`.
  void stretch(std::size_t t, int worker);
  // The seeds of one kind at the start of both halves of stretch t.
  template <typename Seen, typename Kind>
  void startSeeds(std::size_t t, Seen& seen, const std::uint8_t* used, std::size_t len, const std::uint64_t* from,
                  Kind& to, const Kind* before, std::uint64_t size, std::uint32_t stage);
  // The C states of both halves, a piece of each at a time, handed on.
  void handOnStates(Stretch& s, Scratch& w, UseTally& tally);
  // The seeds after the round, from the uses of all its draws.
  void advance(Seeds& seeds, std::uint64_t count, const Stretch& last) const;

  WorkerPool& pool_;
  std::size_t piece_, perThread_;
  const Kernels& kernels_;
  std::vector<Stretch> stretches_;
  std::unique_ptr<Progress[]> progress_;  // one for each stretch
  std::vector<Scratch> scratch_;          // one for each thread
  std::uint64_t rounds_ = 0;
  std::size_t stretchesInRound_ = 0;
  // The round in hand.
  Seeds* seeds_ = nullptr;
  std::uint64_t first_ = 0;
  const HandOver* handOver_ = nullptr;
  UseTally* tallies_ = nullptr;
};

}  // namespace qz
