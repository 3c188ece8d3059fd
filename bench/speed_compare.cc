// Whole runs of the built KVELTAR1 and KVELTAR2 beside `openssl enc
// -aes-128-ctr` and `cp` on the same file: KVELTAR1 in both modes on
// 4,193,792 bytes of random data, KVELTAR2 on 10 MB of text lines and on
// 100 MB (to show that the time grows in step with the size), each with all
// cores and with QZSUITE_THREADS=1. The runs are interleaved, round after
// round, so that the machine's ups and downs fall on all of them alike; each
// ratio is a program's time over openssl's in the same round.
//
//   speed_compare [ROUNDS]   7 rounds by default; prints medians and ratios

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

using namespace qz::bench;

// Ordinary text: words of English, capitals now and then, commas and full
// stops, lines of 20 to 99 characters, CR LF.
void writeWords(const fs::path& path, std::size_t size) {
  static const char* const kWords[] = {
      "the", "of", "and", "to", "in", "is", "was", "that", "for", "it", "with", "as", "his", "on",
      "be", "at", "by", "had", "are", "but", "from", "or", "have", "an", "they", "which", "one",
      "you", "were", "all", "her", "she", "there", "would", "their", "we", "him", "been", "has",
      "when", "who", "will", "more", "if", "out", "so", "said", "what", "up", "its", "about",
      "into", "than", "them", "can", "only", "other", "time", "new", "some", "could", "these",
      "two", "may", "first", "then", "do", "any", "like", "my", "now", "over", "such", "our",
      "man", "me", "even", "most", "made", "after", "also", "did", "many", "before", "must",
      "through", "years", "where", "much", "your", "way", "down", "should", "because", "each",
      "people", "state", "world", "still", "own", "work", "long", "life", "being", "under"};
  std::mt19937_64 rng(20260101);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::string line;
  for (std::size_t written = 0; written < size;) {
    const std::size_t length = 20 + rng() % 80;
    line.clear();
    while (line.size() < length) {
      std::string word = kWords[rng() % std::size(kWords)];
      if (rng() % 12 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      line += word;
      const auto mark = rng() % 20;
      line += mark == 0 ? ", " : mark == 1 ? ". " : " ";
    }
    line.resize(length);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  std::fclose(out);
}

void writeRandom(const fs::path& path, std::size_t size) {
  std::mt19937_64 rng(4193792);
  std::vector<std::uint64_t> words((size + 7) / 8);
  for (auto& w : words) w = rng();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(words.data(), 1, size, out);
  std::fclose(out);
}

struct Subject {
  std::string name;
  std::vector<std::string> argv;  // argv[0] is the program's path
  fs::path keyboard;              // standard input, or empty for /dev/null
  std::string threads;            // QZSUITE_THREADS, or empty for unset
  std::vector<double> ms;
  std::vector<double> ratios;
};

// One run in dir, output thrown away; its wall time in milliseconds, or a
// negative value when it failed.
double timedRun(const fs::path& dir, const Subject& s) {
  std::vector<char*> argv;
  std::vector<std::string> args = s.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (s.threads.empty()) {
    ::unsetenv("QZSUITE_THREADS");
  } else {
    ::setenv("QZSUITE_THREADS", s.threads.c_str(), 1);
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int in = ::open(s.keyboard.empty() ? "/dev/null" : s.keyboard.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Subject openssl(const std::string& input, const std::string& label) {
  return {"openssl enc -aes-128-ctr, " + label,
          {"openssl", "enc", "-aes-128-ctr", "-K", "000102030405060708090a0b0c0d0e0f", "-iv",
           "0f0e0d0c0b0a09080706050403020100", "-in", input, "-out", input + ".aes"},
          {}, "", {}, {}};
}

Subject copy(const std::string& input, const std::string& label) {
  return {"cp, " + label, {"cp", input, input + ".copy"}, {}, "", {}, {}};
}

// The script of bench_support reads "in" and writes "out"; each run has its
// own folder holding a link to the input.
Subject suite(const std::string& program, const std::string& what, const fs::path& script,
              const std::string& threads) {
  return {program + " " + what, {suiteProgram(program).string()}, script, threads, {}, {}};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  for (const char* program : {"KVELTAR1", "KVELTAR2"}) {
    if (!fs::exists(suiteProgram(program))) {
      std::fprintf(stderr, "%s is not built\n", program);
      return 1;
    }
  }
  Workspace work;
  const fs::path& dir = work.dir;
  std::printf("preparing inputs in %s\n", dir.c_str());
  constexpr std::size_t kBinary = 4193792;
  writeRandom(dir / "random.bin", kBinary);
  writeWords(dir / "text10.txt", 10'000'000);
  writeWords(dir / "text100.txt", 100'000'000);

  // One folder per suite run: the script names "in" and "out".
  auto folder = [&](const std::string& name, const std::string& input, const std::string& program,
                    char mode) {
    const fs::path d = dir / name;
    fs::create_directories(d);
    fs::remove(d / "in");
    fs::create_symlink(dir / input, d / "in");
    writeScript(d / "script", program, mode, 'e');
    return d;
  };
  struct Run {
    Subject subject;
    fs::path directory;
  };
  std::vector<std::vector<Run>> groups;
  const unsigned cores = std::thread::hardware_concurrency();
  const std::string all = "";
  for (const auto& [input, label, binary] :
       {std::tuple{std::string("random.bin"), std::string("4,193,792 bytes"), true},
        std::tuple{std::string("text10.txt"), std::string("10 MB of text"), false},
        std::tuple{std::string("text100.txt"), std::string("100 MB of text"), false}}) {
    std::vector<Run> g;
    g.push_back({openssl((dir / input).string(), label), dir});
    g.push_back({copy((dir / input).string(), label), dir});
    for (const std::string& threads : {all, std::string("1")}) {
      const std::string suffix = threads.empty() ? "all" : "one";
      const std::string who = ", " + label + (threads.empty() ? ", all cores" : ", QZSUITE_THREADS=1");
      if (binary) {
        for (const char mode : {'c', 'b'}) {
          const fs::path d = folder(std::string("k1") + mode + suffix, input, "KVELTAR1", mode);
          g.push_back({suite("KVELTAR1", std::string(mode == 'c' ? "character mode" : "bit mode") + who,
                             d / "script", threads),
                       d});
        }
      } else {
        const fs::path d = folder("k2" + input + suffix, input, "KVELTAR2", ' ');
        g.push_back({suite("KVELTAR2", who.substr(2), d / "script", threads), d});
      }
    }
    groups.push_back(std::move(g));
  }

  for (int round = 0; round < rounds; ++round) {
    for (auto& g : groups) {
      double reference = 0;
      for (std::size_t i = 0; i < g.size(); ++i) {
        const double ms = timedRun(g[i].directory, g[i].subject);
        if (ms < 0) {
          std::fprintf(stderr, "failed: %s\n", g[i].subject.name.c_str());
          return 1;
        }
        if (i == 0) reference = ms;
        g[i].subject.ms.push_back(ms);
        g[i].subject.ratios.push_back(ms / reference);
      }
    }
    std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
  }

  std::printf("\n%u cores, %d rounds; ratio = time / openssl's time in the same round\n\n", cores, rounds);
  std::printf("%-62s %10s %10s %16s\n", "run", "median ms", "ratio", "ratio range");
  for (const auto& g : groups) {
    for (const Run& r : g) {
      const Subject& s = r.subject;
      const auto [lo, hi] = std::minmax_element(s.ratios.begin(), s.ratios.end());
      std::printf("%-62s %10.1f %10.2f %7.2f - %5.2f\n", s.name.c_str(), median(s.ms), median(s.ratios), *lo, *hi);
    }
    std::printf("\n");
  }
  return 0;
}
