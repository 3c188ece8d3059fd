#include "parallel/pipeline.h"

#include <algorithm>
#include <mutex>

namespace qz {

Pipeline::Pipeline(PipelineShape shape, EndingSignals& signals) : shape_(shape), helpers_(signals) {
  shape_.slots = std::max(shape_.slots, 1);
}

void Pipeline::startEarly() {
  if (shape_.firstOnCaller) {
    bool callerReads = false;
    {
      std::lock_guard lock(helpers_.mutex);
      callerReads = callerReads_;
    }
    // Only within the calling thread's read of buffer 0, before which the
    // early work must be done; without threads it is not needed.
    if (!callerReads) return;
    if (!threaded_) threaded_ = startThreads(*stages_);
    if (!threaded_) return;
    {
      std::lock_guard lock(helpers_.mutex);
      go_ = true;
      early_ = true;
    }
    helpers_.changed.notify_all();
    return;
  }
  {
    std::lock_guard lock(helpers_.mutex);
    early_ = true;
  }
  helpers_.changed.notify_all();
}

void Pipeline::oneAfterAnother(PipelineStages& stages, std::size_t from) {
  for (std::size_t n = from;; ++n) {
    const bool last = stages.read(n, 0);
    stages.transform(n, 0);
    stages.write(n, 0);
    if (last) return;
  }
}

bool Pipeline::startThreads(PipelineStages& stages) {
  const bool one = shape_.oneInputOutputThread;
  // Where the calling thread reads buffer 0, the reading thread starts at 1.
  const std::size_t first = shape_.firstOnCaller ? 1 : 0;
  const bool started = helpers_.start([this, &stages, one, first] { serve(stages, true, one, first); }) &&
                       (one || helpers_.start([this, &stages] { serve(stages, false, true, 0); }));
  if (!started) helpers_.stopAll();  // each waited for go_: nothing was read
  return started;
}

void Pipeline::run(PipelineStages& stages) {
  {
    std::lock_guard lock(helpers_.mutex);
    helpers_.stop = go_ = early_ = earlyDone_ = callerReads_ = false;
    read_ = transformed_ = written_ = 0;
    end_ = kNotYet;
    readFailure_ = writeFailure_ = earlyFailure_ = nullptr;
  }
  stages_ = &stages;
  threaded_ = false;
  if (!shape_.threads) return oneAfterAnother(stages);
  if (shape_.firstOnCaller) return firstOnCaller(stages);
  threaded_ = startThreads(stages);
  if (!threaded_) return oneAfterAnother(stages);

  const StoppedOnExit stopped(helpers_);
  {
    std::unique_lock lock(helpers_.mutex);
    go_ = true;
    helpers_.changed.notify_all();
    helpers_.changed.wait(lock, [&] { return early_ || read_ > 0 || end_ != kNotYet || helpers_.stop; });
    if (early_ && !helpers_.stop) {
      lock.unlock();
      stages.early();
    }
  }
  transformAll(stages, 0);
}

void Pipeline::firstOnCaller(PipelineStages& stages) {
  const StoppedOnExit stopped(helpers_);  // threads that startEarly() started
  {
    std::lock_guard lock(helpers_.mutex);
    callerReads_ = true;
  }
  bool last = false;
  try {
    last = stages.read(0, 0);
  } catch (...) {
    // Nothing was read: as one buffer after another, the failure alone.
    std::lock_guard lock(helpers_.mutex);
    callerReads_ = false;
    throw;
  }
  {
    std::lock_guard lock(helpers_.mutex);
    callerReads_ = false;
  }
  if (!threaded_ && !last) threaded_ = startThreads(stages);
  if (!threaded_) {
    // One buffer, or no thread to be had.
    stages.transform(0, 0);
    stages.write(0, 0);
    if (!last) oneAfterAnother(stages, 1);
    return;
  }
  {
    std::unique_lock lock(helpers_.mutex);
    go_ = true;
    read_ = 1;
    if (last) end_ = 1;
    helpers_.changed.notify_all();
    // The early work, should the reading thread have been asked for it.
    helpers_.changed.wait(lock, [&] { return !early_ || earlyDone_ || helpers_.stop; });
  }
  transformAll(stages, 0);
}

void Pipeline::transformAll(PipelineStages& stages, std::size_t from) {
  const auto slots = static_cast<std::size_t>(shape_.slots);
  std::condition_variable& changed = helpers_.changed;
  const bool& stop = helpers_.stop;
  std::unique_lock lock(helpers_.mutex);
  for (std::size_t n = from;; ++n) {
    changed.wait(lock, [&] { return n < read_ || n >= end_ || stop; });
    if (stop || n >= end_) break;
    lock.unlock();
    stages.transform(n, static_cast<int>(n % slots));
    lock.lock();
    transformed_ = n + 1;
    changed.notify_all();
  }
  changed.wait(lock, [&] { return written_ == end_ || stop; });
  const std::exception_ptr failure = writeFailure_   ? writeFailure_
                                     : earlyFailure_ ? earlyFailure_
                                                     : readFailure_;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

void Pipeline::serve(PipelineStages& stages, bool reads, bool writes, std::size_t first) {
  const auto slots = static_cast<std::size_t>(shape_.slots);
  std::size_t r = first, w = 0;  // the next buffers to read and to write
  std::unique_lock lock(helpers_.mutex);
  for (;;) {
    bool early = false, readable = false, writable = false, done = false;
    helpers_.changed.wait(lock, [&] {
      if (helpers_.stop) return true;
      if (!go_) return false;
      // The early work, while the calling thread reads buffer 0.
      early = reads && shape_.firstOnCaller && early_ && !earlyDone_;
      // A slot is free once the buffer that used it before has been
      // written; buffer r follows the reads before it.
      readable = reads && r < end_ && r - written_ < slots && r == read_;
      writable = writes && w < transformed_;
      done = (!reads || r >= end_) && (!writes || w >= end_);
      return early || readable || writable || done;
    });
    if (helpers_.stop || (!early && !readable && !writable)) return;
    lock.unlock();
    std::exception_ptr failure;
    bool last = false;
    try {
      if (early) {
        stages.early();
      } else if (readable) {
        last = stages.read(r, static_cast<int>(r % slots));
      } else {
        stages.write(w, static_cast<int>(w % slots));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (early) {
      earlyDone_ = true;
      if (failure) {
        earlyFailure_ = failure;
        helpers_.stop = true;
      }
    } else if (readable) {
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
