#include "parallel/pipeline.h"

#include <algorithm>
#include <mutex>

namespace qz {

Pipeline::Pipeline(PipelineShape shape) : shape_(shape) { shape_.slots = std::max(shape_.slots, 1); }

void Pipeline::startEarly() {
  {
    std::lock_guard lock(helpers_.mutex);
    early_ = true;
  }
  helpers_.changed.notify_all();
}

void Pipeline::oneAfterAnother(PipelineStages& stages) {
  for (std::size_t n = 0;; ++n) {
    const bool last = stages.read(n, 0);
    stages.transform(n, 0);
    stages.write(n, 0);
    if (last) return;
  }
}

bool Pipeline::startThreads(PipelineStages& stages) {
  const bool one = shape_.oneInputOutputThread;
  const bool started = helpers_.start([this, &stages, one] { serve(stages, true, one); }) &&
                       (one || helpers_.start([this, &stages] { serve(stages, false, true); }));
  if (!started) helpers_.stopAll();  // each waited for go_: nothing was read
  return started;
}

void Pipeline::run(PipelineStages& stages) {
  {
    std::lock_guard lock(helpers_.mutex);
    helpers_.stop = go_ = early_ = false;
    read_ = transformed_ = written_ = 0;
    end_ = kNotYet;
    readFailure_ = writeFailure_ = nullptr;
  }
  threaded_ = shape_.threads && startThreads(stages);
  if (!threaded_) return oneAfterAnother(stages);

  const StoppedOnExit stopped(helpers_);
  const auto slots = static_cast<std::size_t>(shape_.slots);
  std::condition_variable& changed = helpers_.changed;
  const bool& stop = helpers_.stop;
  std::unique_lock lock(helpers_.mutex);
  go_ = true;
  changed.notify_all();
  changed.wait(lock, [&] { return early_ || read_ > 0 || end_ != kNotYet || stop; });
  if (early_ && !stop) {
    lock.unlock();
    stages.early();
    lock.lock();
  }
  for (std::size_t n = 0;; ++n) {
    changed.wait(lock, [&] { return n < read_ || n >= end_ || stop; });
    if (stop || n >= end_) break;
    lock.unlock();
    stages.transform(n, static_cast<int>(n % slots));
    lock.lock();
    transformed_ = n + 1;
    changed.notify_all();
  }
  changed.wait(lock, [&] { return written_ == end_ || stop; });
  const std::exception_ptr failure = writeFailure_ ? writeFailure_ : readFailure_;
  lock.unlock();
  helpers_.stopAll();
  if (failure) std::rethrow_exception(failure);
}

void Pipeline::serve(PipelineStages& stages, bool reads, bool writes) {
  const auto slots = static_cast<std::size_t>(shape_.slots);
  std::size_t r = 0, w = 0;  // the next buffers to read and to write
  std::unique_lock lock(helpers_.mutex);
  for (;;) {
    bool readable = false, writable = false, done = false;
    helpers_.changed.wait(lock, [&] {
      if (helpers_.stop) return true;
      if (!go_) return false;
      // A slot is free once the buffer that used it before has been written.
      readable = reads && r < end_ && r - written_ < slots;
      writable = writes && w < transformed_;
      done = (!reads || r >= end_) && (!writes || w >= end_);
      return readable || writable || done;
    });
    if (helpers_.stop || (!readable && !writable)) return;
    lock.unlock();
    std::exception_ptr failure;
    bool last = false;
    try {
      if (readable) {
        last = stages.read(r, static_cast<int>(r % slots));
      } else {
        stages.write(w, static_cast<int>(w % slots));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (readable) {
      if (failure) {
        readFailure_ = failure;  // what was read before is still written
        end_ = r;
      } else {
        read_ = r + 1;
        if (last) end_ = r + 1;
      }
      ++r;
    } else if (failure) {
      writeFailure_ = failure;
      helpers_.stop = true;
    } else {
      written_ = ++w;
    }
    helpers_.changed.notify_all();
    if (helpers_.stop) return;
  }
}

}  // namespace qz
