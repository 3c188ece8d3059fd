// Speed of the line cipher, and whole runs of the built KVELTAR2 on generated
// text files (1 MB, 10 MB and 100 MB). Peak memory is measured by memory_bench.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "textcipher/line_cipher.h"

extern char** environ;

namespace qz {
namespace {

namespace fs = std::filesystem;

KeySet benchKeys() {
  KeySet keys;
  keys.a = 123457;
  for (int j = 1; j <= keys.nB; ++j) keys.b[j] = 1000003u * static_cast<unsigned>(j);
  for (int j = 1; j <= keys.nC; ++j) keys.c[j] = 7000001u * static_cast<unsigned>(j) + 11;
  return keys;
}

std::string textLine(std::size_t length, std::size_t seed) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>(32 + (i * 31 + seed * 7) % 95);
  return line;
}

void lineCipherSpeed(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  KeySet keys = benchKeys();
  LineCipherState cipher;
  const std::string plain = textLine(length, 1);
  for (auto _ : state) {
    std::string line = plain;
    lineCipher(line, Direction::Encode, false, keys, cipher);
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * length),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(lineCipherSpeed)->Arg(1)->Arg(64)->Arg(255);

struct Workspace {
  Workspace() {
    std::string templ = (fs::temp_directory_path() / "qzbench-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// A text file of about `size` bytes in lines of 20 to 99 characters.
std::size_t writeText(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::size_t written = 0, characters = 0;
  for (std::size_t n = 0; written < size; ++n) {
    const std::string line = textLine(20 + n % 80, n);
    out << line << "\r\n";
    written += line.size() + 2;
    characters += line.size();
  }
  return characters;
}

void writeScript(const fs::path& path) {
  std::ofstream out(path);
  out << "n\nn\nn\nn\nn\nn\nh\n";
  for (int i = 0; i < 25; ++i) out << 1000 + 7919 * i << "\n";
  out << "out.txt\nin.txt\ne\nn\nn\n";
}

// Runs KVELTAR2 once; true when it ended normally.
bool runOnce(const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir / "script.txt").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const std::string program = (fs::path(QZ_SUITE_DIR) / "KVELTAR2").string();
  std::string arg0 = "KVELTAR2";
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void wholeRun(benchmark::State& state) {
  Workspace work;
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::size_t characters = writeText(work.dir / "in.txt", size);
  writeScript(work.dir / "script.txt");
  for (auto _ : state) {
    if (!runOnce(work.dir)) {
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
