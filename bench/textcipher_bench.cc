// Speed of the line cipher, and whole runs of the built KVELTAR2 on generated
// text files (1 MB, 10 MB and 100 MB). Peak memory is measured by memory_bench.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "posix/process_signals.h"
#include "textcipher/line_cipher.h"

namespace qz {
namespace {

using bench::benchKeys;

// The ending signals, held back by the engine's threads as by those of a
// program.
ProcessSignals endingSignals;

// Each character is 32 plus a remainder of at most 94, so it stays in the printable ASCII range
// 32..126; with seed 1 the first two are 39 and 70.
std::string textLine(std::size_t length, std::size_t seed) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>(32 + (i * 31 + seed * 7) % 95);
  return line;
}

// One line as typed at the console: its draws from the engine in one call.
void lineCipherSpeed(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  KeySet keys = benchKeys();
  LineCipherState cipher;
  DrawEngine engine(1, endingSignals);
  const std::string plain = textLine(length, 1);
  for (auto _ : state) {
    std::string line = plain;
    lineCipher(line, Direction::Encode, DebugStatistics::Off, engine, keys, cipher);
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * length),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(lineCipherSpeed)->Arg(1)->Arg(64)->Arg(255);

void wholeRun(benchmark::State& state) {
  bench::Workspace work;
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  // The rate counts the characters writeText reports, not the size asked for (Arg(10) asks for 10
  // << 20 = 10485760).
  const std::size_t characters = bench::writeText(work.dir / "in", size);
  bench::writeScript(work.dir / "script", "KVELTAR2", ' ', 'e');
  for (auto _ : state) {
    // A result of 0 counts as a failed run; the loop must be left after SkipWithError, which does
    // not leave it itself.
    if (bench::runQuietly(work.dir, bench::suiteProgram("KVELTAR2"), work.dir / "script") == 0) {
      state.SkipWithError("KVELTAR2 failed");
      break;
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * characters),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(wholeRun)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace qz

BENCHMARK_MAIN();
