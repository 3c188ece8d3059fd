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
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr long kCeilingKB = 8 * 1024;

struct Workspace {
  Workspace() {
    std::string templ = (fs::temp_directory_path() / "qzmemory-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// Written a line or a chunk at a time, so that this program stays small.
void writeText(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (std::size_t n = 0, written = 0; written < size; ++n) {
    line.clear();
    for (std::size_t i = 0; i < 20 + n % 80; ++i)
      line += static_cast<char>(32 + (i * 31 + n * 7) % 95);
    line += "\r\n";
    out << line;
    written += line.size();
  }
}

void writeBytes(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 16);
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(chunk.size(), size - done);
    for (std::size_t i = 0; i < n; ++i)
      chunk[i] = static_cast<char>((done + i) * 37 + ((done + i) >> 8));
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

// The replies of one run: start-up answered no (the scrambling mode between
// them for KVELTAR1), typed HIGH keys, the files, encode, no key file, no log.
void writeScript(const fs::path& path, const std::string& program, char mode, char direction) {
  std::ofstream out(path);
  out << "n\nn\n";
  if (program == "KVELTAR1") out << mode << "\n";
  out << "n\nn\n";
  if (program == "KVELTAR2") out << "n\n";
  out << "n\nh\n";
  for (int i = 0; i < 25; ++i) out << 1000 + 7919 * i << "\n";
  out << "out\nin\n" << direction << "\nn\nn\n";
}

// Runs the program once in dir; its peak in KB, or 0 when it failed. A
// plain fork, not posix_spawn: a child that shares this program's memory
// until exec takes this program's peak for its own.
long peakOfRun(const fs::path& dir, const fs::path& path) {
  std::string arg0 = path.filename().string();
  char* argv[] = {arg0.data(), nullptr};
  const std::string script = (dir / "script").string();
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    const int in = ::open(script.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(path.c_str(), argv, environ);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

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
    const long run = peakOfRun(work.dir, fs::path(QZ_SUITE_DIR) / program);
    if (run == 0) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    peak = std::max(peak, run);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["peak_KB"] = static_cast<double>(peak);
  if (fs::exists("/bin/true")) {
    state.counters["floor_KB"] = static_cast<double>(peakOfRun(work.dir, "/bin/true"));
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
