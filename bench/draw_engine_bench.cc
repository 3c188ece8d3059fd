// Chained draws per second: one chained draw after another, and the draw
// engine on 1, 2, 4, 8 and all threads (0), counting the draws or not, with a
// sink that maps each state to a range of 256 as the byte substitution does.

#include <benchmark/benchmark.h>

#include <thread>

#include "bench_support.h"
#include "keys/draw_engine.h"
#include "keys/generator.h"

namespace qz {
namespace {

using bench::benchKeys;

constexpr std::uint64_t kDraws = 1 << 22;

void oneAtATime(benchmark::State& state) {
  KeySet keys = benchKeys();
  for (auto _ : state) {
    unsigned sum = 0;
    for (std::uint64_t n = 0; n < kDraws; ++n) sum += static_cast<unsigned>(chainedDraw(keys, 256).r);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kDraws), benchmark::Counter::kIsRate);
}
BENCHMARK(oneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

void engine(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                          : static_cast<int>(state.range(0));
  DrawEngine draws(threads);
  KeySet keys = benchKeys();
  UseCounts counts;
  std::vector<unsigned> sums(1024);
  auto sink = [&](const DrawPiece& p) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < p.size; ++i) sum += static_cast<unsigned>(drawOfTwoPower(p.state[i], 8));
    sums[(p.first / 4096) % sums.size()] += sum;
  };
  const std::vector<DrawRun> plan = {{kDraws, state.range(1) != 0}};
  for (auto _ : state) {
    draws.draw(keys, plan, &counts, sink);
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kDraws), benchmark::Counter::kIsRate);
}
BENCHMARK(engine)
    ->ArgNames({"threads", "counting"})
    ->ArgsProduct({{1, 2, 4, 8, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qz
