// Whole runs of the built KVELTAR1 and KVELTAR2 beside `openssl enc
// -aes-128-ctr` and `cp` on the same files: KVELTAR1 in both modes on
// 4,193,792 bytes of random data, KVELTAR2 on 10 MB and on 100 MB of text
// lines and on 10 MB of lines of one character, and both on a 2 KB note. Every figure is a median over pairs: the
// program, then the other tool on the same file, round after round, so that
// the machine's ups and downs (a third and more here) fall on both alike.
//
// For each run: the program's wall time over openssl's and over cp's with
// all cores, over openssl's with QZSUITE_THREADS=1, and its processor time
// (user + system, from the child's rusage) with all cores over that with one
// thread; then the medians in milliseconds, and the threads that a run
// started (counted in a traced run of its own, which is not timed). The
// outputs of the runs of one file must be the same bytes for any thread
// count and either build: a difference is reported and fails the run.
//
//   speed_compare [--rounds N] [--runs IDS] [--suite DIR] [--threads T] [--load [L]] [--markdown]
//   speed_compare --compare OLD_SUITE NEW_SUITE [--rounds N] [--runs IDS] [--load [L]] [--markdown]
//   speed_compare --command [--rounds N] [--runs IDS] [--suite DIR] [--markdown]
//
// The second form times two builds' suite folders against each other, the
// two runs of a pair in turn (old first in even rounds, new first in odd
// ones), with all cores and with one thread: new ÷ old, wall and processor
// time. IDS is a comma-separated choice of k1c, k1b, k2-10, k2-100, k2-1ch,
// note2, note1 (all by default). 11 rounds by default. --threads T runs the
// first form's "all cores" runs with QZSUITE_THREADS=T, to weigh a thread
// count's wall time against its processor time. --load L (the processors
// when no number follows) adds, in the first form, runs beside L busy
// processes, each a loop that never sleeps, started for that part of each
// round and ended after it: the program with all cores over its run with
// one thread, and over openssl, each in a pair of the same round; in the
// second form every run is made beside them. The third form times each
// program's command-line form against its dialogue in the same way, both
// loading one key file, with all cores: their outputs must be the same.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "busy_load.h"
#include "child_run.h"
#include "summary.h"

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

// Lines of one character each, the most lines for their size.
void writeOneCharacterLines(const fs::path& path, std::size_t size) {
  std::string lines;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    lines += static_cast<char>('a' + i / 3 % 26);
    lines += "\r\n";
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(lines.data(), 1, lines.size(), out);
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

struct Case {
  const char* id;
  const char* label;
  const char* program;
  char mode;  // KVELTAR1's scrambling
  const char* input;
};

constexpr Case kCases[] = {
    {"k1c", "KVELTAR1 character mode, 4,193,792 bytes", "KVELTAR1", 'c', "random.bin"},
    {"k1b", "KVELTAR1 bit mode, 4,193,792 bytes", "KVELTAR1", 'b', "random.bin"},
    {"k2-10", "KVELTAR2, 10 MB of text", "KVELTAR2", ' ', "text10.txt"},
    {"k2-100", "KVELTAR2, 100 MB of text", "KVELTAR2", ' ', "text100.txt"},
    {"k2-1ch", "KVELTAR2, 10 MB of one-character lines", "KVELTAR2", ' ', "short10.txt"},
    {"note2", "KVELTAR2, a 2 KB note", "KVELTAR2", ' ', "note.txt"},
    {"note1", "KVELTAR1 character mode, the 2 KB note", "KVELTAR1", 'c', "note.txt"},
};

void makeInput(const fs::path& dir, const std::string& name) {
  const fs::path path = dir / name;
  if (fs::exists(path)) return;
  if (name == "random.bin") writeRandom(path, 4193792);
  if (name == "text10.txt") writeWords(path, 10'000'000);
  if (name == "text100.txt") writeWords(path, 100'000'000);
  if (name == "short10.txt") writeOneCharacterLines(path, 10'000'000);
  if (name == "note.txt") writeWords(path, 2048);
}

// The header line of a KVELTAR2 output holds the date: fixed, so that the
// outputs of all runs can be compared byte for byte.
constexpr const char* kClock = "01-02-2026 03:04:05";

struct RunFailed {
  std::string what;
};

// Each run starts with nothing left to write back: a run that syncs its
// output (as the suite's programs do) would otherwise also wait for the
// writing of the 100 MB that openssl or cp left in the page cache before it.
void settle(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

RunTimes must(const ChildRun& run) {
  settle(run.directory);
  const RunTimes times = timedRun(run);
  if (!times.ok) throw RunFailed{run.argv[0] + " in " + run.directory.string()};
  return times;
}

struct Samples {
  std::vector<double> wall, processor;
  void add(const RunTimes& t) {
    wall.push_back(t.wallMs);
    processor.push_back(t.processorMs);
  }
};

// A suite program's run of a case, in a folder of its own: the script of
// bench_support reads "in" (a link to the input) and writes "out".
// `threads` is QZSUITE_THREADS, all cores when empty.
ChildRun suiteRun(const fs::path& work, const fs::path& suite, const std::string& tag, const Case& c,
                  bool oneThread, const std::string& threads = "") {
  const fs::path d = work / (tag + "-" + c.id + (oneThread ? "-one" : "-all"));
  fs::create_directories(d);
  fs::create_symlink(work / c.input, d / "in");
  writeScript(d / "script", c.program, c.mode, 'e');
  return {{(suite / c.program).string()}, d, d / "script", oneThread ? "1" : threads, kClock};
}

// The same key set as the typed one of writeScript, in a key file.
void writeKeyFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "* HDR KVELTAR2 saved KEYS \r\n1,7,17\r\n";
  for (int i = 0; i < 25; ++i) out << " " << 1000 + 7919 * i << " \r\n";
  out << "* Keys computed on 01-02-2026 03:04:05 V1.53 KVELTAR2\r\n";
}

// The run of a case from the key file "keys" of `work`: in the dialogue
// (the start-up answered no, the key file loaded, no key file saved, no
// log) or from the command line with the same choices.
ChildRun keyFileRun(const fs::path& work, const fs::path& suite, const Case& c, bool commandLine) {
  const fs::path d = work / (std::string(commandLine ? "command-" : "dialogue-") + c.id);
  fs::create_directories(d);
  fs::create_symlink(work / c.input, d / "in");
  fs::create_symlink(work / "keys", d / "keys");
  const std::string program = (suite / c.program).string();
  if (commandLine) {
    std::vector<std::string> argv{program, "-e", "-k", "keys"};
    if (c.mode != ' ') argv.insert(argv.end(), {"-m", std::string(1, c.mode)});
    argv.insert(argv.end(), {"in", "out"});
    return {argv, d, {}, {}, kClock};
  }
  std::ofstream script(d / "script");
  script << "n\nn\n" << (c.mode != ' ' ? std::string(1, c.mode) + "\n" : "") << "n\n"
         << (c.mode == ' ' ? "n\n" : "") << "y\nkeys\n\nout\nin\ne\nn\nn\n";
  return {{program}, d, d / "script", {}, kClock};
}

ChildRun opensslRun(const fs::path& work, const Case& c) {
  return {{"openssl", "enc", "-aes-128-ctr", "-K", "000102030405060708090a0b0c0d0e0f", "-iv",
           "0f0e0d0c0b0a09080706050403020100", "-in", (work / c.input).string(), "-out",
           (work / (std::string(c.id) + ".aes")).string()},
          work, {}, {}, {}};
}

ChildRun copyRun(const fs::path& work, const Case& c) {
  return {{"cp", (work / c.input).string(), (work / (std::string(c.id) + ".copy")).string()}, work, {}, {}, {}};
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount()) return false;
    if (std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0) return false;
    if (x.gcount() == 0) return true;
  }
}

// Columns padded to their widest cell (counted in characters, not bytes),
// or a Markdown table.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  static std::size_t width(const std::string& s) {
    std::size_t n = 0;
    for (const unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
  }

  void print(bool markdown) const {
    if (markdown) {
      auto line = [](const std::vector<std::string>& cells) {
        std::string s = "|";
        for (const auto& cell : cells) s += " " + cell + " |";
        std::printf("%s\n", s.c_str());
      };
      line(header);
      std::string rule = "|";
      for (std::size_t i = 0; i < header.size(); ++i) rule += "---|";
      std::printf("%s\n", rule.c_str());
      for (const auto& row : rows) line(row);
      std::printf("\n");
      return;
    }
    std::vector<std::size_t> widths(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) widths[i] = width(header[i]);
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    }
    auto line = [&](const std::vector<std::string>& cells) {
      std::string s;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string pad(widths[i] - width(cells[i]), ' ');
        s += i == 0 ? cells[i] + pad : "  " + pad + cells[i];
      }
      std::printf("%s\n", s.c_str());
    };
    line(header);
    for (const auto& row : rows) line(row);
    std::printf("\n");
  }
};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// "0.82 (0.79-0.86)": the median and the middle half.
std::string ratioCell(const std::vector<double>& ratios) {
  const Summary s = summarize(ratios);
  return format("%.2f", s.median) + " (" + format("%.2f", s.lowerQuartile) + "-" +
         format("%.2f", s.upperQuartile) + ")";
}

std::string msCell(const std::vector<double>& ms) { return format("%.1f", summarize(ms).median); }

std::string threadsCell(int threads) { return threads < 0 ? "?" : std::to_string(threads); }

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

struct Options {
  int rounds = 11;
  std::vector<const Case*> cases;
  fs::path suite = QZ_SUITE_DIR;
  std::string threads;  // QZSUITE_THREADS of the "all cores" runs; all when empty
  std::optional<std::pair<fs::path, fs::path>> compare;
  int load = -1;  // busy processes beside the runs; none when negative
  bool commandLine = false;  // the command-line form against the dialogue
  bool markdown = false;
};

void usage(std::FILE* to) {
  std::fputs(
      "usage: speed_compare [--rounds N] [--runs IDS] [--suite DIR] [--threads T] [--load [L]] [--markdown]\n"
      "       speed_compare --compare OLD_SUITE NEW_SUITE [--rounds N] [--runs IDS] [--load [L]] [--markdown]\n"
      "       speed_compare --command [--rounds N] [--runs IDS] [--suite DIR] [--markdown]\n"
      "T: QZSUITE_THREADS for the runs of all cores (all when not given).\n"
      "L: busy processes beside the runs under load (the processors when not given).\n"
      "N: 11 by default. IDS: a comma-separated choice of these runs (all by default):\n",
      to);
  for (const Case& c : kCases) std::fprintf(to, "  %-7s %s\n", c.id, c.label);
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--rounds" && hasValue) {
      o.rounds = std::atoi(argv[++i]);
    } else if (a == "--threads" && hasValue) {
      o.threads = argv[++i];
      if (o.threads.empty() || o.threads.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    } else if (a == "--suite" && hasValue) {
      o.suite = argv[++i];
    } else if (a == "--compare" && i + 2 < argc) {
      o.compare = std::pair<fs::path, fs::path>(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (const std::optional<int> load = loadOption(argc, argv, i)) {
      o.load = *load;
    } else if (a == "--command") {
      o.commandLine = true;
    } else if (a == "--markdown") {
      o.markdown = true;
    } else if (a == "--runs" && hasValue) {
      std::stringstream ids(argv[++i]);
      for (std::string id; std::getline(ids, id, ',');) {
        const Case* found = nullptr;
        for (const Case& c : kCases) {
          if (id == c.id) found = &c;
        }
        if (found == nullptr) return std::nullopt;
        o.cases.push_back(found);
      }
    } else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
      o.rounds = std::atoi(a.c_str());  // the older form: speed_compare ROUNDS
    } else {
      return std::nullopt;
    }
  }
  if (o.rounds < 1) return std::nullopt;
  // The runs start in folders of their own.
  o.suite = fs::absolute(o.suite);
  if (o.compare) o.compare = std::pair(fs::absolute(o.compare->first), fs::absolute(o.compare->second));
  if (o.cases.empty()) {
    for (const Case& c : kCases) o.cases.push_back(&c);
  }
  return o;
}

bool built(const fs::path& suite) {
  for (const char* program : {"KVELTAR1", "KVELTAR2"}) {
    if (::access((suite / program).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s is not built in %s\n", program, suite.c_str());
      return false;
    }
  }
  return true;
}

// The program against openssl and cp in three pairs a round.
struct AgainstTools {
  const Case* c = nullptr;
  ChildRun all, one, openssl, copy;
  Samples allRuns, oneRuns, opensslRuns, copyRuns;
  std::vector<double> perOpenssl, perCopy, oneThreadPerOpenssl, processorAllPerOne;
  // Beside the busy processes.
  Samples busyAllRuns, busyOneRuns, busyOpensslRuns;
  std::vector<double> busyAllPerOne, busyPerOpenssl;
  int threadsAll = -1, threadsOne = -1;

  void round(bool record) {
    const RunTimes a1 = must(all), o1 = must(openssl);
    const RunTimes a2 = must(all), cp = must(copy);
    const RunTimes s = must(one), o2 = must(openssl);
    if (!record) return;
    allRuns.add(a1);
    allRuns.add(a2);
    oneRuns.add(s);
    opensslRuns.add(o1);
    opensslRuns.add(o2);
    copyRuns.add(cp);
    perOpenssl.push_back(a1.wallMs / o1.wallMs);
    perCopy.push_back(a2.wallMs / cp.wallMs);
    oneThreadPerOpenssl.push_back(s.wallMs / o2.wallMs);
    processorAllPerOne.push_back(a1.processorMs / s.processorMs);
  }

  // The runs beside the busy processes: all cores paired with one thread,
  // then with openssl, the program's run second in every other round.
  void busyRound(int number, bool record) {
    const bool first = number % 2 == 0;
    RunTimes a1, s, a2, o;
    if (first) {
      a1 = must(all);
      s = must(one);
      a2 = must(all);
      o = must(openssl);
    } else {
      s = must(one);
      a1 = must(all);
      o = must(openssl);
      a2 = must(all);
    }
    if (!record) return;
    busyAllRuns.add(a1);
    busyAllRuns.add(a2);
    busyOneRuns.add(s);
    busyOpensslRuns.add(o);
    busyAllPerOne.push_back(a1.wallMs / s.wallMs);
    busyPerOpenssl.push_back(a2.wallMs / o.wallMs);
  }
};

// Two builds, one thread setting, a pair a round in turn.
struct OldAgainstNew {
  const Case* c = nullptr;
  bool oneThread = false;
  ChildRun before, after;
  Samples beforeRuns, afterRuns;
  std::vector<double> wall, processor;  // new ÷ old
  int threadsBefore = -1, threadsAfter = -1;

  void round(int number, bool record) {
    RunTimes b, a;
    if (number % 2 == 0) {
      b = must(before);
      a = must(after);
    } else {
      a = must(after);
      b = must(before);
    }
    if (!record) return;
    beforeRuns.add(b);
    afterRuns.add(a);
    wall.push_back(a.wallMs / b.wallMs);
    processor.push_back(a.processorMs / b.processorMs);
  }
};

void progress(int round, int rounds) {
  std::fprintf(stderr, round == 0 ? "warm-up round done\n" : "round %d of %d done\n", round, rounds);
}

std::vector<std::string> differing;  // outputs that should match and do not

void expectSame(const ChildRun& a, const ChildRun& b) {
  if (!sameBytes(a.directory / "out", b.directory / "out")) {
    differing.push_back((a.directory / "out").string() + " and " + (b.directory / "out").string());
  }
}

void againstTools(const Options& o, const fs::path& work) {
  std::vector<AgainstTools> runs;
  for (const Case* c : o.cases) {
    AgainstTools r;
    r.c = c;
    r.all = suiteRun(work, o.suite, "suite", *c, false, o.threads);
    r.one = suiteRun(work, o.suite, "suite", *c, true);
    r.openssl = opensslRun(work, *c);
    r.copy = copyRun(work, *c);
    r.threadsAll = threadsStarted(r.all);
    r.threadsOne = threadsStarted(r.one);
    runs.push_back(std::move(r));
  }
  const std::string loadBefore = loadAverage();
  for (int round = 0; round <= o.rounds; ++round) {
    for (auto& r : runs) r.round(round > 0);
    if (round == 0) {
      for (const auto& r : runs) expectSame(r.all, r.one);
    }
    if (o.load >= 0) {
      const BusyLoad busy(o.load);
      for (auto& r : runs) r.busyRound(round, round > 0);
    }
    progress(round, o.rounds);
  }

  std::printf("\n%u cores, %d rounds, %s; load average %s before, %s after\n",
              std::thread::hardware_concurrency(), o.rounds, o.suite.c_str(), loadBefore.c_str(),
              loadAverage().c_str());
  if (!o.threads.empty()) std::printf("\"all cores\" below: QZSUITE_THREADS=%s\n", o.threads.c_str());
  if (o.load >= 0) std::printf("\"busy\" below: beside %d busy processes\n", o.load);
  std::printf("\n");
  std::printf(
      "Wall time over the other tool's in the same pair (the program's run first), all cores\n"
      "unless said; processor time (user + system) with all cores over that with one thread.\n"
      "Medians of the pairs, their middle half in brackets:\n\n");
  const bool busy = o.load >= 0;
  Table ratios{{"run", "÷ openssl", "÷ cp", "1 thread ÷ openssl", "processor ÷ 1 thread's"}, {}};
  if (busy) ratios.header.insert(ratios.header.end(), {"busy: all ÷ 1 thread", "busy: ÷ openssl"});
  for (const auto& r : runs) {
    ratios.rows.push_back({r.c->label, ratioCell(r.perOpenssl), ratioCell(r.perCopy),
                           ratioCell(r.oneThreadPerOpenssl), ratioCell(r.processorAllPerOne)});
    if (busy) ratios.rows.back().insert(ratios.rows.back().end(), {ratioCell(r.busyAllPerOne), ratioCell(r.busyPerOpenssl)});
  }
  ratios.print(o.markdown);
  std::printf("Medians in ms; threads: those a run started besides its first:\n\n");
  Table times{{"run", "all cores", "processor", "threads", "one thread", "processor", "threads", "openssl", "cp"},
              {}};
  if (busy) times.header.insert(times.header.end(), {"busy: all cores", "one thread", "openssl"});
  for (const auto& r : runs) {
    times.rows.push_back({r.c->label, msCell(r.allRuns.wall), msCell(r.allRuns.processor),
                          threadsCell(r.threadsAll), msCell(r.oneRuns.wall), msCell(r.oneRuns.processor),
                          threadsCell(r.threadsOne), msCell(r.opensslRuns.wall), msCell(r.copyRuns.wall)});
    if (busy) {
      times.rows.back().insert(times.rows.back().end(), {msCell(r.busyAllRuns.wall), msCell(r.busyOneRuns.wall),
                                                         msCell(r.busyOpensslRuns.wall)});
    }
  }
  times.print(o.markdown);
}

void oldAgainstNew(const Options& o, const fs::path& work) {
  std::vector<OldAgainstNew> runs;
  for (const Case* c : o.cases) {
    for (const bool oneThread : {false, true}) {
      OldAgainstNew r;
      r.c = c;
      r.oneThread = oneThread;
      r.before = suiteRun(work, o.compare->first, "old", *c, oneThread);
      r.after = suiteRun(work, o.compare->second, "new", *c, oneThread);
      r.threadsBefore = threadsStarted(r.before);
      r.threadsAfter = threadsStarted(r.after);
      runs.push_back(std::move(r));
    }
  }
  const std::string loadBefore = loadAverage();
  const BusyLoad busy(std::max(o.load, 0));
  for (int round = 0; round <= o.rounds; ++round) {
    for (auto& r : runs) r.round(round, round > 0);
    if (round == 0) {
      // Each case's runs come as all cores, then one thread.
      for (std::size_t i = 0; i < runs.size(); ++i) {
        expectSame(runs[i].before, runs[i].after);
        if (runs[i].oneThread) expectSame(runs[i - 1].before, runs[i].before);
      }
    }
    progress(round, o.rounds);
  }

  std::printf("\n%u cores, %d rounds; load average %s before, %s after\nold: %s\nnew: %s\n",
              std::thread::hardware_concurrency(), o.rounds, loadBefore.c_str(), loadAverage().c_str(),
              o.compare->first.c_str(), o.compare->second.c_str());
  if (busy.processes() > 0) std::printf("every run beside %d busy processes\n", busy.processes());
  std::printf("\n");
  std::printf("The new build's time over the old one's in the same pair; median (middle half of the pairs),\n"
              "and the medians in ms; threads: those a run started besides its first, old / new:\n\n");
  Table table{{"run", "threads", "old", "new", "new ÷ old", "old processor", "new processor", "new ÷ old",
               "threads started"},
              {}};
  for (const auto& r : runs) {
    table.rows.push_back({r.c->label, r.oneThread ? "1" : "all", msCell(r.beforeRuns.wall),
                          msCell(r.afterRuns.wall), ratioCell(r.wall), msCell(r.beforeRuns.processor),
                          msCell(r.afterRuns.processor), ratioCell(r.processor),
                          threadsCell(r.threadsBefore) + " / " + threadsCell(r.threadsAfter)});
  }
  table.print(o.markdown);
}

// Each program's command-line form against its dialogue, both from the same
// key file, all cores, a pair a round in turn (as two builds are compared).
void commandAgainstDialogue(const Options& o, const fs::path& work) {
  writeKeyFile(work / "keys");
  std::vector<OldAgainstNew> runs;
  for (const Case* c : o.cases) {
    OldAgainstNew r;
    r.c = c;
    r.before = keyFileRun(work, o.suite, *c, false);
    r.after = keyFileRun(work, o.suite, *c, true);
    runs.push_back(std::move(r));
  }
  const std::string loadBefore = loadAverage();
  for (int round = 0; round <= o.rounds; ++round) {
    for (auto& r : runs) r.round(round, round > 0);
    if (round == 0) {
      for (const auto& r : runs) expectSame(r.before, r.after);
    }
    progress(round, o.rounds);
  }
  std::printf("\n%u cores, %d rounds, %s; load average %s before, %s after\n\n",
              std::thread::hardware_concurrency(), o.rounds, o.suite.c_str(), loadBefore.c_str(),
              loadAverage().c_str());
  std::printf("The command line's wall time over the dialogue's in the same pair, both from one key file;\n"
              "median (middle half of the pairs), and the medians in ms:\n\n");
  Table table{{"run", "dialogue", "command line", "command ÷ dialogue", "dialogue processor",
               "command processor", "command ÷ dialogue"},
              {}};
  for (const auto& r : runs) {
    table.rows.push_back({r.c->label, msCell(r.beforeRuns.wall), msCell(r.afterRuns.wall), ratioCell(r.wall),
                          msCell(r.beforeRuns.processor), msCell(r.afterRuns.processor), ratioCell(r.processor)});
  }
  table.print(o.markdown);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    return 2;
  }
  const Options& o = *options;
  if (o.compare ? !built(o.compare->first) || !built(o.compare->second) : !built(o.suite)) return 1;
  if (o.rounds < 9) std::fprintf(stderr, "fewer than 9 rounds: the medians are rough\n");
  Workspace work;
  std::fprintf(stderr, "preparing inputs in %s\n", work.dir.c_str());
  for (const Case* c : o.cases) makeInput(work.dir, c->input);
  try {
    if (o.commandLine) {
      commandAgainstDialogue(o, work.dir);
    } else if (o.compare) {
      oldAgainstNew(o, work.dir);
    } else {
      againstTools(o, work.dir);
    }
  } catch (const RunFailed& failed) {
    std::fprintf(stderr, "failed: %s\n", failed.what.c_str());
    return 1;
  }
  for (const auto& d : differing) std::printf("OUTPUTS DIFFER: %s\n", d.c_str());
  if (differing.empty()) std::printf("The outputs of all runs of each file are the same bytes.\n");
  return differing.empty() ? 0 : 1;
}
