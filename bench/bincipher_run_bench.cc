// Whole runs of the built KVELTAR1 on the largest input, in each scrambling
// mode, with a scripted keyboard: start-up, HIGH numeric keys, the record
// loop, no key file and no log. The time includes starting the program.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_support.h"
#include "bincipher/record_loop.h"

namespace qz {
namespace {

void wholeRun(benchmark::State& state, char mode, char direction) {
  const auto program = bench::suiteProgram("KVELTAR1");
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("KVELTAR1 is not built");
    return;
  }
  bench::Workspace work;
  // The longest file that enciphers (and deciphers again): 8,191 records.
  const std::size_t size = kLongestEncipherable;
  bench::writeBytes(work.dir / "in", size);
  bench::writeScript(work.dir / "script", "KVELTAR1", mode, direction);
  for (auto _ : state) {
    if (bench::runQuietly(work.dir, program, work.dir / "script") == 0) {
      state.SkipWithError("KVELTAR1 failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK_CAPTURE(wholeRun, character_encode, 'C', 'E')
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(wholeRun, bit_encode, 'B', 'E')->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(wholeRun, character_decode, 'C', 'D')
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(wholeRun, bit_decode, 'B', 'D')->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qz
