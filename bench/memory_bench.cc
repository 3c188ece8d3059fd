// Peak resident memory of whole runs of the built programs (wait4's
// ru_maxrss): KVELTAR2 on 1 MB and 100 MB of text; KVELTAR1 in each
// scrambling mode on 64 KB, on the largest file that enciphers (4,193,792
// bytes) and, deciphering, on the largest input (4,194,176 bytes). Both read
// and write in fixed chunks, so the peak must stay flat, below 8 MB, whatever
// the size; a run above that is reported as an error.
//
// A child's peak includes what it held when it was started; floor_KB, the
// peak of /bin/true started the same way, is the least any figure can show.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"

namespace {

using namespace qz::bench;

constexpr long kCeilingKB = 8 * 1024;

void measure(benchmark::State& state, const std::string& program, char mode, char direction,
             std::size_t size) {
  Workspace work;
  if (program == "KVELTAR2") {
    writeText(work.dir / "in", size);
  } else {
    writeBytes(work.dir / "in", size);
  }
  writeScript(work.dir / "script", program, mode, direction);
  long peak = 0;
  for (auto _ : state) {
    const long run = runQuietly(work.dir, suiteProgram(program), work.dir / "script");
    if (run == 0) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    peak = std::max(peak, run);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["peak_KB"] = static_cast<double>(peak);
  if (fs::exists("/bin/true")) {
    state.counters["floor_KB"] = static_cast<double>(runQuietly(work.dir, "/bin/true", work.dir / "script"));
  }
  if (peak > kCeilingKB) state.SkipWithError("peak memory above 8 MB");
}

void textPeak(benchmark::State& state) {
  measure(state, "KVELTAR2", ' ', 'e', static_cast<std::size_t>(state.range(0)) << 20);
}
BENCHMARK(textPeak)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(100)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void binaryPeak(benchmark::State& state, char mode, char direction) {
  measure(state, "KVELTAR1", mode, direction, static_cast<std::size_t>(state.range(0)));
}
constexpr std::int64_t kLargestThatEnciphers = 4193792;
constexpr std::int64_t kLargestInput = 4194176;
BENCHMARK_CAPTURE(binaryPeak, character_encode, 'c', 'e')
    ->ArgName("bytes")
    ->Arg(65536)
    ->Arg(kLargestThatEnciphers)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(binaryPeak, bit_encode, 'b', 'e')
    ->ArgName("bytes")
    ->Arg(65536)
    ->Arg(kLargestThatEnciphers)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(binaryPeak, character_decode, 'c', 'd')
    ->ArgName("bytes")
    ->Arg(kLargestInput)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(binaryPeak, bit_decode, 'b', 'd')
    ->ArgName("bytes")
    ->Arg(kLargestInput)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
