#pragma once
// How many threads a run of a given size uses: the one place that decides.
// A thread beside the caller's pays only for work enough of its own; the
// reading and writing go to threads of their own only where there is a
// thread to spare and more than one buffer to overlap.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qz {

// The most threads a worker pool numbers (the caller's among them): its
// jobs count their threads in ten bits.
inline constexpr int kMostPoolThreads = 1023;

// The threads of a pool asked for `asked`: at least the caller's, at most
// kMostPoolThreads.
constexpr int poolThreads(int asked) { return std::clamp(asked, 1, kMostPoolThreads); }

// The threads for `work` units when a thread pays for `perThread` units of
// its own: one for each perThread, at least one, at most `available`.
constexpr int threadsFor(std::uint64_t work, std::uint64_t perThread, int available) {
  const std::uint64_t most = static_cast<std::uint64_t>(std::max(available, 1));
  return static_cast<int>(std::clamp<std::uint64_t>(work / std::max<std::uint64_t>(perThread, 1), 1, most));
}

// The least work for which threadsFor gives `threads` threads, where that
// many are available.
constexpr std::uint64_t leastWorkFor(int threads, std::uint64_t perThread) {
  return static_cast<std::uint64_t>(std::max(threads, 1)) * std::max<std::uint64_t>(perThread, 1);
}

// A count of buffers not known ahead.
inline constexpr std::uint64_t kUnknownBuffers = std::numeric_limits<std::uint64_t>::max();

// Whether a run of `buffers` reads ahead and writes behind on threads of
// its own while the caller transforms: only with a thread beside the
// caller's, and more than one buffer.
constexpr bool readsAhead(int available, std::uint64_t buffers = kUnknownBuffers) {
  return available >= 2 && buffers >= 2;
}

// The threads of one run, fixed when it starts: every decision of how many
// threads a share of its work takes asks this plan, on whichever thread it
// is made, so that no two of them read the count apart. The pool may yet
// find fewer threads than planned; a job then runs on those it has, with
// the same result.
class ThreadPlan {
 public:
  explicit constexpr ThreadPlan(int threads) : threads_(std::max(threads, 1)) {}

  // The threads for `work` units when a thread pays for `perThread` of them.
  constexpr int threadsFor(std::uint64_t work, std::uint64_t perThread) const {
    return qz::threadsFor(work, perThread, threads_);
  }
  // Whether a run of `buffers` reads ahead and writes behind on threads of
  // its own.
  constexpr bool readsAhead(std::uint64_t buffers = kUnknownBuffers) const {
    return qz::readsAhead(threads_, buffers);
  }

 private:
  int threads_;
};

}  // namespace qz
