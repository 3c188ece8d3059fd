#pragma once
// The draws on one thread, in blocks: the j of a block's draws come from A
// in lanes, then one loop makes its k from B beside the C states of the
// block before it and the j of the block after it. Three blocks go round,
// each a step behind the one before, so that the loop always has three
// independent kinds of work to overlap.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/kernels.h"
#include "schedule/draw_piece.h"
#include "schedule/seeds.h"
#include "schedule/use_tally.h"

namespace qz {

class SerialDraws {
 public:
  SerialDraws(std::size_t block, const Kernels& kernels);

  // Draws first..first+count-1 (count at least 1) from the seeds, handed on
  // block by block in order; the lazy seeds reduced at the end.
  void draw(Seeds& seeds, std::uint64_t first, std::uint64_t count, const HandOver& handOver, UseTally& tally);
  void wipe();

 private:
  struct Block {
    std::uint64_t first = 0;
    std::size_t size = 0;
    std::vector<std::uint8_t> js, ks;
    std::vector<std::uint32_t> states;
  };
  // Block t, for the draws from `from` on (none at the end).
  Block* take(int t, std::uint64_t from, std::uint64_t end);
  // The C states of `made`, the k of `next` and the j of `after`, in one
  // loop; any of them may be missing.
  void turn(Seeds& seeds, Block* made, Block* next, Block* after);

  std::size_t block_;
  const Kernels& kernels_;
  Block blocks_[3];
};

}  // namespace qz
