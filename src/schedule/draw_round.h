#pragma once
// The draws of a round on several threads. The round is cut into stretches
// that the threads take in turn, more stretches than threads, so that a
// thread the system holds back delays only its own stretch. Each stretch
// makes the j of its draws from A, counts its uses of each B seed and
// publishes them; it starts its B seeds from the uses of the stretches
// before it (powers of the seeds at the round's start), found by looking
// back: the nearest stretch that has published its uses through its end
// ends the walk, one that has published only its own adds them, and one
// that has published neither has them made here, by the thread that needs
// them. It publishes its uses through its end, makes its k, and in the same
// way counts, looks back and starts its C seeds; then it makes its C states
// and hands them on, in units taken one at a time. So no stretch waits on a
// thread that is not running: the work it would wait for it does itself, a
// short spin first, since the stretch before is most often a few
// microseconds from publishing. And the threads left without a stretch at
// the end of the round take over the back half of the units of a stretch
// whose thread has made no step for a while, so that the round waits only
// for the unit in that thread's hands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernels/kernels.h"
#include "keys/key_set.h"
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

  // How often a stretch made the uses of one before it itself, since the
  // engine was made: B uses, C uses (a measure of the threads held back).
  std::uint64_t madeB() const;
  std::uint64_t madeC() const;
  // How often a thread took over the hand-over of a stretch held back.
  std::uint64_t takenOver() const;

 private:
  struct Stretch;
  struct Ready;
  struct Scratch;

  // The sum of one of the threads' counts.
  std::uint64_t total(std::uint64_t Scratch::*count) const;

  // Cuts the round into stretches; returns how many.
  std::size_t layOut(std::uint64_t first, std::uint64_t count, int workers);
  // The whole work of stretch t, on thread `worker`.
  void stretch(std::size_t t, int worker);
  // The uses of each B seed (of each C seed, OfC) by the draws of the round
  // before stretch t, added to `uses`.
  template <bool OfC>
  void usesBefore(std::size_t t, Scratch& w, std::uint64_t* uses);
  // The j of stretch u into `js`.
  void drawJOf(std::size_t u, std::uint8_t* js) const;
  // The j and k of stretch u in the thread's otherJs and otherKs, made
  // here.
  void makeKs(std::size_t u, Scratch& w);
  // The uses of each C seed by stretch u, added to `uses`: its j and k made
  // here, for a stretch whose thread has not published them.
  void makeUsesC(std::size_t u, Scratch& w, std::uint64_t* uses);
  // The C seeds of both halves of a stretch.
  struct UnitSeeds {
    std::array<std::uint64_t, kCapacityC + 1> first, second;
  };
  // The units of a stretch of len draws: a piece of each half.
  std::uint64_t unitsOf(std::size_t len) const;
  // The C states of stretch t, unit by unit from the front, handed on.
  void handOnStates(const Stretch& s, std::size_t t, Scratch& w, UseTally& tally);
  void handOnUnit(const Stretch& s, std::uint64_t q, const std::uint8_t* js, const std::uint8_t* ks,
                  UnitSeeds& seeds, Scratch& w, UseTally& tally);
  // The work of a thread left without a stretch: the units of stretches
  // held back, taken over.
  void takeOver(std::size_t stretches, int worker);
  std::uint64_t progressOf(std::size_t t) const;
  void takeOverFrom(std::size_t t, Scratch& w, UseTally& tally);
  // The seeds after the round, from the uses of all its draws.
  void advance(Seeds& seeds, std::uint64_t count, const Stretch& last) const;

  WorkerPool& pool_;
  std::size_t piece_, perThread_;
  const Kernels& kernels_;
  std::vector<Stretch> stretches_;
  std::unique_ptr<Ready[]> ready_;  // one for each stretch
  std::vector<Scratch> scratch_;  // one for each thread
  // The round in hand.
  const Seeds* seeds_ = nullptr;
  std::uint64_t first_ = 0;
  const HandOver* handOver_ = nullptr;
  UseTally* tallies_ = nullptr;
};

}  // namespace qz
