#pragma once
// A fixed set of worker threads that run one job at a time, all together:
// the calling thread takes part as worker 0. Threads start on the first job
// that needs them, so a run whose jobs all fit one worker starts none.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qz {

class WorkerPool {
 public:
  // A job for worker w of n; it must not throw.
  using Job = void (*)(void* context, int worker, int workers);

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return size_; }

  // Runs job(context, w, workers) for w = 0..workers-1 (at most size()),
  // worker 0 on the calling thread, and returns when all have finished.
  void run(int workers, Job job, void* context);

  template <typename F>
  void run(int workers, F& body) {
    run(workers, [](void* f, int w, int n) { (*static_cast<F*>(f))(w, n); }, &body);
  }

 private:
  void start();
  void loop(int worker);

  int size_;
  std::vector<std::thread> threads_;
  // The job's number times kJobStep plus its worker count; 0 workers stops.
  // One word, so that a worker reads both from the same job.
  std::atomic<std::uint64_t> posted_{0};
  std::atomic<int> pending_{0};
  // Written before posted_ changes; read only by the job's own workers, and
  // not written again before they have all finished.
  Job job_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace qz
