// Chained draws per second: one chained draw after another, and the draw
// engine on 1, 2, 4, 8 and all threads (0), counting the draws or not, with a
// sink that maps each state to a range of 256 as the byte substitution does;
// then the engine on one thread and on all with each kernel set; then on
// one thread and on all with each of its tuning sizes halved and doubled.
// `--load [N]` runs them all beside N busy processes (the processors when no
// number is given), as on a machine that other work keeps busy.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "busy_load.h"
#include "keys/generator.h"
#include "posix/process_signals.h"
#include "schedule/draw_engine.h"

namespace qz {
namespace {

using bench::benchKeys;

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

constexpr std::uint64_t kDraws = 1 << 22;

// The figure of every benchmark here: kDraws draws an iteration.
void countDraws(benchmark::State& state) {
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kDraws), benchmark::Counter::kIsRate);
}

// A counting plan of kDraws on `draws`, whose sink map(piece, out) maps each
// piece's states to the bytes of its own draws in `out`.
template <typename Map>
void drawToBytes(benchmark::State& state, DrawEngine& draws, const Map& map) {
  KeySet keys = benchKeys();
  UseCounts counts;
  std::vector<std::uint8_t> out(kDraws);
  auto sink = [&](const DrawPiece& p) { map(p, out); };
  const std::vector<DrawRun> plan = {{kDraws, true}};
  for (auto _ : state) {
    draws.draw(keys, plan, &counts, sink);
    benchmark::DoNotOptimize(out.data());
  }
  countDraws(state);
}

void oneAtATime(benchmark::State& state) {
  KeySet keys = benchKeys();
  for (auto _ : state) {
    unsigned sum = 0;
    for (std::uint64_t n = 0; n < kDraws; ++n) sum += static_cast<unsigned>(chainedDraw(keys, 256).r);
    benchmark::DoNotOptimize(sum);
  }
  countDraws(state);
}
BENCHMARK(oneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

void engine(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                          : static_cast<int>(state.range(0));
  DrawEngine draws(threads, endingSignals);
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
  countDraws(state);
}
BENCHMARK(engine)
    ->ArgNames({"threads", "counting"})
    ->ArgsProduct({{1, 2, 4, 8, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void engineWithKernels(benchmark::State& state, const Kernels* set, int threads) {
  DrawEngine draws(threads, endingSignals, DrawEngine::Tuning{}, *set);
  drawToBytes(state, draws, [set](const DrawPiece& p, std::vector<std::uint8_t>& out) {
    set->drawsOf(p.state, p.size, 95, out.data() + p.first);
  });
}

const bool kRegistered = [] {
  for (const Kernels* set : kernelSets()) {
    for (const int threads : {1, static_cast<int>(std::thread::hardware_concurrency())}) {
      benchmark::RegisterBenchmark(("engineWithKernels/" + std::string(set->name) + "/threads:" +
                                    std::to_string(threads)).c_str(),
                                   engineWithKernels, set, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

// A counting plan mapped to 95 as the text substitution does, with one of
// the engine's sizes changed: the figures behind its tuning.
void engineTuned(benchmark::State& state, DrawEngine::Tuning tuning, int threads) {
  DrawEngine draws(threads, endingSignals, tuning);
  drawToBytes(state, draws, [](const DrawPiece& p, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < p.size; ++i) out[p.first + i] = static_cast<std::uint8_t>(drawOf(p.state[i], 95));
  });
}

const bool kTuningRegistered = [] {
  using Size = std::size_t DrawEngine::Tuning::*;
  const std::pair<const char*, Size> sizes[] = {{"piece", &DrawEngine::Tuning::piece},
                                                {"batch", &DrawEngine::Tuning::batch},
                                                {"perThread", &DrawEngine::Tuning::perThread},
                                                {"block", &DrawEngine::Tuning::block}};
  for (const int threads : {1, static_cast<int>(std::thread::hardware_concurrency())}) {
    for (const auto& [name, size] : sizes) {
      for (const double factor : {0.5, 1.0, 2.0}) {
        DrawEngine::Tuning tuning;
        tuning.*size = static_cast<std::size_t>(static_cast<double>(tuning.*size) * factor);
        benchmark::RegisterBenchmark(("engineTuned/threads:" + std::to_string(threads) + "/" + name + ":" +
                                      std::to_string(tuning.*size)).c_str(),
                                     engineTuned, tuning, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
  int load = 0;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (const std::optional<int> n = qz::bench::loadOption(argc, argv, i)) {
      load = *n;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  // Started before any thread of the benchmarks: a child of a forked
  // process only spins.
  const qz::bench::BusyLoad busy(load);
  benchmark::AddCustomContext("busy processes", std::to_string(busy.processes()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
