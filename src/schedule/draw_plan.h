#pragma once
// What a batch of draws is for, as the draw engine reads it: runs of
// consecutive draws, each counted by the statistics log or not, and the
// pieces that a stretch of draws is handed on in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// Consecutive draws that the statistics log counts (the B use count of j and
// the C use count of k grow by one each), or does not.
struct DrawRun {
  std::uint64_t count = 0;
  bool counting = false;
};

// The runs as the draws they start at. A caller may build it ahead, on
// another thread, and hand it to DrawEngine::draw().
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
  bool anyCounting() const { return anyCounting_; }

  // f(u, v, counting, run, offset) for the parts [u, v) of [begin, end) that
  // lie in one run, each at most `most` draws long: `run` numbered as the
  // runs were added, `offset` the place of u in it.
  template <typename F>
  void pieces(std::uint64_t begin, std::uint64_t end, std::uint64_t most, F&& f) const {
    if (begin >= end) return;
    std::size_t run =
        static_cast<std::size_t>(std::upper_bound(start_.begin(), start_.end() - 1, begin) - start_.begin() - 1);
    for (std::uint64_t u = begin; u < end;) {
      while (start_[run + 1] <= u) ++run;
      const std::uint64_t v = std::min({end, start_[run + 1], u + std::min(most, end - u)});
      f(u, v, counting_[run] != 0, skipped_ ? index_[run] : run, u - start_[run]);
      u = v;
    }
  }

 private:
  // From the first empty run on, the runs kept need their places noted.
  void numberRuns();

  std::vector<std::uint64_t> start_{0};  // start_[i]: first draw of run i; last: the total
  std::vector<std::uint8_t> counting_;
  std::vector<std::size_t> index_;       // once skipped_: the run's place in the caller's runs
  std::size_t added_ = 0;
  bool skipped_ = false;                 // an empty run was left out: the places differ
  bool anyCounting_ = false;
};

}  // namespace qz
