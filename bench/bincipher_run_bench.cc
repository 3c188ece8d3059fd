// Whole runs of the built KVELTAR1 on the largest input, in each scrambling
// mode, with a scripted keyboard: start-up, HIGH numeric keys, the record
// loop, no key file and no log. The time includes starting the program.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bincipher/record_loop.h"

extern char** environ;

namespace qz {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(QZ_SUITE_DIR) / "KVELTAR1";

struct Workspace {
  Workspace() {
    std::string templ = (fs::temp_directory_path() / "qzbench-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  fs::path dir;
};

void writeBytes(const fs::path& path, std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + (i >> 8) * 11 + 5);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

// The replies of one run: no clear screen, no colour, the mode, no help,
// typed HIGH keys, the files and the direction, then no key file, no log.
void writeScript(const fs::path& path, char mode, char direction) {
  std::ofstream out(path);
  out << "N\nN\n" << mode << "\nN\nN\nN\nH\n";
  for (int i = 0; i < 25; ++i) out << 1000 + 7919 * i << "\n";
  out << "out.bin\nin.bin\n" << direction << "\nN\nN\n";
}

int runOnce(const fs::path& dir, const fs::path& script) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::string arg0 = "KVELTAR1";
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void wholeRun(benchmark::State& state, char mode, char direction) {
  if (!fs::exists(kProgram)) {
    state.SkipWithError("KVELTAR1 is not built");
    return;
  }
  Workspace work;
  // The longest file that enciphers (and deciphers again): 8,191 records.
  const std::size_t size = kLongestEncipherable;
  writeBytes(work.dir / "in.bin", size);
  writeScript(work.dir / "script.txt", mode, direction);
  for (auto _ : state) {
    if (runOnce(work.dir, work.dir / "script.txt") != 0) {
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
