// A stand-in for a suite program in the tests of child_run:
//   start_threads THREADS SPIN_MS [NAME=VALUE | NAME=]...
// starts THREADS threads; each of them and the first one spin until each has
// used SPIN_MS ms of processor time. Exits 3 when the environment differs from
// the pairs given (NAME= : NAME is unset), 1 when THREADS is negative.

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

double threadProcessorMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void spin(double ms) {
  while (threadProcessorMs() < ms) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int threads = std::atoi(argv[1]);
  const double ms = std::atof(argv[2]);
  if (threads < 0) return 1;
  for (int i = 3; i < argc; ++i) {
    const std::string pair = argv[i];
    const auto equals = pair.find('=');
    if (equals == std::string::npos) return 2;
    const char* value = std::getenv(pair.substr(0, equals).c_str());
    const std::string expected = pair.substr(equals + 1);
    if (expected.empty() ? value != nullptr : value == nullptr || expected != value) return 3;
  }
  std::vector<std::thread> started;
  for (int i = 0; i < threads; ++i) started.emplace_back(spin, ms);
  spin(ms);
  for (auto& t : started) t.join();
  return 0;
}
