#pragma once
// What the benchmarks of whole runs share: a scratch folder, generated inputs,
// the scripted replies of one run, and a run of a built program of the suite.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "keys/key_set.h"
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qz::bench {

namespace fs = std::filesystem;

// The key set of the benchmarks of the ciphers: HIGH sizes, fixed seeds.
inline KeySet benchKeys() {
  KeySet keys;
  keys.a = 123457;
  for (int j = 1; j <= keys.nB; ++j) keys.b[j] = 1000003u * static_cast<unsigned>(j);
  for (int j = 1; j <= keys.nC; ++j) keys.c[j] = 7000001u * static_cast<unsigned>(j) + 11;
  return keys;
}

struct Workspace {
  Workspace() {
    std::string templ = (fs::temp_directory_path() / "qzbench-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  fs::path dir;
};

// Printable text of about `size` bytes in lines of 20 to 99 characters,
// written a line at a time; returns the characters without line ends.
inline std::size_t writeText(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::size_t written = 0, characters = 0;
  std::string line;
  for (std::size_t n = 0; written < size; ++n) {
    line.clear();
    for (std::size_t i = 0; i < 20 + n % 80; ++i) line += static_cast<char>(32 + (i * 31 + n * 7) % 95);
    characters += line.size();
    line += "\r\n";
    out << line;
    written += line.size();
  }
  return characters;
}

// `size` bytes of a fixed pattern, written a chunk at a time.
inline void writeBytes(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 16);
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(chunk.size(), size - done);
    for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>((done + i) * 37 + ((done + i) >> 8));
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

// The replies of one run from "in" to "out": start-up answered no (the
// scrambling mode between them for KVELTAR1), typed HIGH keys, the
// direction, no key file, no log.
inline void writeScript(const fs::path& path, const std::string& program, char mode, char direction) {
  std::ofstream out(path);
  out << "n\nn\n";
  if (program == "KVELTAR1") out << mode << "\n";
  out << "n\nn\n";
  if (program == "KVELTAR2") out << "n\n";
  out << "n\nh\n";
  for (int i = 0; i < 25; ++i) out << 1000 + 7919 * i << "\n";
  out << "out\nin\n" << direction << "\nn\nn\n";
}

// Runs the program once in dir with the script as its keyboard and the screen
// thrown away. Returns its peak resident memory in KB, or 0 when it failed.
// A plain fork, not posix_spawn: a child that shares this program's memory
// until exec would count this program's peak as its own.
inline long runQuietly(const fs::path& dir, const fs::path& program, const fs::path& script) {
  std::string arg0 = program.filename().string();
  char* argv[] = {arg0.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    const int in = ::open(script.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv, environ);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

inline fs::path suiteProgram(const std::string& name) { return fs::path(QZ_SUITE_DIR) / name; }

}  // namespace qz::bench
