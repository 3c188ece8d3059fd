// The read-ahead, write-behind pipeline: every buffer read, transformed and
// written once and in order, a slot reused only once the buffer before it in
// that slot has been written, a failed read or write (first, middle or last
// buffer) thrown to the caller after the same writes as one buffer after
// another gives, and no thread left running on any way out; for rings of
// one to four slots, runs of one buffer to many, threads of their own or
// none, one thread that reads and writes in turn, and the first buffer read
// on the calling thread with the threads started only past it.

#include "parallel/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "posix/process_signals.h"

namespace qz {
namespace {

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

// Threads other than the test's that ran a stage and have not ended yet:
// each counts itself in on its first stage and out when it ends.
std::atomic<int> liveThreads{0};

struct LiveThread {
  LiveThread() { ++liveThreads; }
  ~LiveThread() { --liveThreads; }
};

void countThread(std::thread::id caller) {
  if (std::this_thread::get_id() != caller) {
    thread_local LiveThread live;
  }
}

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stages over numbered buffers that check, as they go, that each buffer
// reaches them in order, in the slot the last stage left it in, on the
// threads it should, and that a slot is filled again only once written.
class CheckedStages final : public PipelineStages {
 public:
  // `threads`: whether the run is to go on threads of its own; `first`:
  // whether buffer 0 is read on the calling thread.
  CheckedStages(std::size_t buffers, int slots, bool threads, bool oneThread, bool first = false)
      : buffers_(buffers), slots_(static_cast<std::size_t>(slots)), threads_(threads), oneThread_(oneThread),
        first_(first), slotHolds_(slots_, kEmpty), caller_(std::this_thread::get_id()) {}

  std::optional<std::size_t> failRead, failWrite, failTransform;
  bool callStartEarly = false;
  Pipeline* pipeline = nullptr;

  bool read(std::size_t n, int slot) override {
    countThread(caller_);
    note("r", n);
    expectSlot(n, slot);
    if (first_ && n == 0) {
      EXPECT_EQ(std::this_thread::get_id(), caller_) << "read 0 on the calling thread";
    } else if (threads_) {
      EXPECT_NE(std::this_thread::get_id(), caller_) << "read " << n;
      sameThread(reader_, "read");
    } else {
      EXPECT_EQ(std::this_thread::get_id(), caller_) << "read " << n << " without threads";
    }
    EXPECT_EQ(n, read_.load()) << "reads in order";
    EXPECT_LT(n, written_.load() + slots_) << "read " << n << " into a slot not yet written";
    if (n == 0 && callStartEarly) {
      pipeline->startEarly();
      if (threads_) {
        // The early work runs while this read goes on.
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return earlyRan_; }));
      }
    }
    std::this_thread::yield();
    if (failRead == n) {
      {
        std::lock_guard lock(mutex_);
        readFailed_ = true;
      }
      changed_.notify_all();
      throw Failure("read " + std::to_string(n));
    }
    setSlot(slot, n);
    ++read_;
    return n + 1 == buffers_;
  }

  void transform(std::size_t n, int slot) override {
    note("t", n);
    expectSlot(n, slot);
    EXPECT_EQ(std::this_thread::get_id(), caller_) << "transform " << n;
    EXPECT_EQ(n, transformed_.load()) << "transforms in order";
    EXPECT_LT(n, read_.load()) << "transform " << n << " before its read";
    EXPECT_EQ(slotOf(slot), n) << "transform " << n << " finds another buffer in its slot";
    if (failTransform == n) throw Failure("transform " + std::to_string(n));
    setSlot(slot, n + kTransformed);
    ++transformed_;
  }

  void write(std::size_t n, int slot) override {
    countThread(caller_);
    note("w", n);
    expectSlot(n, slot);
    if (threads_) {
      EXPECT_NE(std::this_thread::get_id(), caller_) << "write " << n;
    } else {
      EXPECT_EQ(std::this_thread::get_id(), caller_) << "write " << n << " without threads";
    }
    if (threads_ && oneThread_) sameThread(reader_, "write");
    if (threads_ && !oneThread_) sameThread(writer_, "write");
    EXPECT_EQ(n, written_.load()) << "writes in order";
    EXPECT_LT(n, transformed_.load()) << "write " << n << " before its transformation";
    EXPECT_EQ(slotOf(slot), n + kTransformed) << "write " << n << " finds another buffer in its slot";
    std::this_thread::yield();
    if (failWrite == n) {
      if (aFailedReadMayComeFirst(n)) {
        // Both failures are then there to be chosen from, every run.
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return readFailed_; }))
            << "read " << *failRead << " before write " << n;
      }
      throw Failure("write " + std::to_string(n));
    }
    ++written_;
  }

  void early() override {
    if (first_) {
      EXPECT_NE(std::this_thread::get_id(), caller_) << "the calling thread reads meanwhile";
    } else {
      EXPECT_EQ(std::this_thread::get_id(), caller_);
    }
    EXPECT_EQ(transformed_.load(), 0u);
    {
      std::lock_guard lock(mutex_);
      earlyRan_ = true;
    }
    changed_.notify_all();
  }

  bool threads() const { return threads_; }
  std::size_t read() const { return read_; }
  std::size_t transformed() const { return transformed_; }
  std::size_t written() const { return written_; }
  bool earlyRan() const {
    std::lock_guard lock(mutex_);
    return earlyRan_;
  }
  // The calls in the order they began, as "r0 r1 w0 ..."; reads and writes only.
  std::string inputOutput() const {
    std::lock_guard lock(mutex_);
    return inputOutput_;
  }

 private:
  static constexpr std::size_t kEmpty = ~std::size_t{0};
  static constexpr std::size_t kTransformed = std::size_t{1} << 40;

  void note(const char* stage, std::size_t n) {
    if (*stage == 't') return;
    std::lock_guard lock(mutex_);
    if (!inputOutput_.empty()) inputOutput_ += ' ';
    inputOutput_ += stage + std::to_string(n);
  }
  // Whether the read that fails may come while write n is under way: on a
  // thread of its own, within the ring's reach of the buffers written.
  bool aFailedReadMayComeFirst(std::size_t n) const {
    return threads_ && !oneThread_ && failRead && *failRead > n && *failRead < n + slots_;
  }
  void expectSlot(std::size_t n, int slot) {
    EXPECT_EQ(static_cast<std::size_t>(slot), threads_ ? n % slots_ : 0) << "buffer " << n;
  }
  void sameThread(std::optional<std::thread::id>& seen, const char* what) {
    std::lock_guard lock(mutex_);
    if (!seen) seen = std::this_thread::get_id();
    EXPECT_EQ(*seen, std::this_thread::get_id()) << what;
  }
  std::size_t slotOf(int slot) {
    std::lock_guard lock(mutex_);
    return slotHolds_[static_cast<std::size_t>(slot)];
  }
  void setSlot(int slot, std::size_t value) {
    std::lock_guard lock(mutex_);
    slotHolds_[static_cast<std::size_t>(slot)] = value;
  }

  const std::size_t buffers_, slots_;
  const bool threads_, oneThread_, first_;
  std::atomic<std::size_t> read_{0}, transformed_{0}, written_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool earlyRan_ = false;
  bool readFailed_ = false;
  std::vector<std::size_t> slotHolds_;
  std::string inputOutput_;
  std::optional<std::thread::id> reader_, writer_;
  const std::thread::id caller_;
};

struct Shape {
  int slots;
  bool threads;
  bool oneThread;
  bool first = false;  // buffer 0 read on the calling thread, the threads started past it
};

// Whether a run of the shape goes on threads of its own: where the calling
// thread reads buffer 0, only when the input goes on past it or the reading
// asks for the early work.
bool runsThreaded(const Shape& s, std::size_t buffers, bool early = false, bool firstReadFails = false) {
  return s.threads && (!s.first || early || (buffers > 1 && !firstReadFails));
}

CheckedStages checked(const Shape& s, std::size_t buffers, bool early = false, bool firstReadFails = false) {
  return CheckedStages(buffers, s.slots, runsThreaded(s, buffers, early, firstReadFails), s.oneThread, s.first);
}

std::string describe(const Shape& s, std::size_t buffers) {
  return std::to_string(buffers) + " buffers, " + std::to_string(s.slots) + " slots, " +
         (!s.threads ? "no threads" : s.oneThread ? "one thread reads and writes" : "a reading and a writing thread") +
         (s.first ? ", the first read on the calling thread" : "");
}

const Shape kShapes[] = {{1, false, false},      {1, true, false},      {2, true, false},      {4, true, false},
                         {1, true, true},        {2, true, true},       {3, true, true},       {1, true, false, true},
                         {2, true, false, true}, {4, true, false, true}, {2, true, true, true}};

// Runs the pipeline; the message of what it threw, or "" for none.
std::string runChecked(const Shape& shape, CheckedStages& stages) {
  Pipeline pipeline({.slots = shape.slots,
                     .threads = shape.threads,
                     .oneInputOutputThread = shape.oneThread,
                     .firstOnCaller = shape.first},
                    endingSignals);
  stages.pipeline = &pipeline;
  std::string thrown;
  try {
    pipeline.run(stages);
  } catch (const Failure& f) {
    thrown = f.what();
  }
  EXPECT_EQ(liveThreads.load(), 0) << "a thread still runs";
  EXPECT_EQ(pipeline.threaded(), stages.threads());
  return thrown;
}

// Each buffer is read, transformed and written once, in order, in every
// shape. Where the calling thread reads buffer 0, an input of one buffer
// starts no thread: every stage runs on the calling thread (CheckedStages
// checks it).
TEST(Pipeline, EveryBufferOnceAndInOrder) {
  for (const Shape& shape : kShapes) {
    for (const std::size_t buffers : {1, 2, 3, 4, 5, 9, 200}) {
      SCOPED_TRACE(describe(shape, buffers));
      CheckedStages stages = checked(shape, buffers);
      if (shape.first && buffers == 1) {
        ASSERT_FALSE(stages.threads());
      }
      EXPECT_EQ(runChecked(shape, stages), "");
      EXPECT_EQ(stages.read(), buffers);
      EXPECT_EQ(stages.transformed(), buffers);
      EXPECT_EQ(stages.written(), buffers);
    }
  }
}

// What one buffer after another gives: buffers 0..n-1 of a run whose read
// fails at n are written, and the read's failure is thrown; a write that
// fails is thrown at once, before any failure of a later read. Where that
// later read may fail while the write is under way, the write waits for it
// to fail (CheckedStages), so that the order is tried on every run.
TEST(Pipeline, AFailureOnEitherSideReachesTheCaller) {
  struct Case {
    std::optional<std::size_t> read, write;
    std::size_t written;  // once the failure is thrown
    std::string thrown;
  };
  constexpr std::size_t kBuffers = 7;
  const Case cases[] = {
      {0, {}, 0, "read 0"},     {3, {}, 3, "read 3"},     {6, {}, 6, "read 6"},
      {{}, 0, 0, "write 0"},    {{}, 3, 3, "write 3"},    {{}, 6, 6, "write 6"},
      {5, 2, 2, "write 2"},     {2, 5, 2, "read 2"},      {3, 3, 3, "read 3"},
  };
  for (const Shape& shape : kShapes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(describe(shape, kBuffers) + ", read failing at " + (c.read ? std::to_string(*c.read) : "none") +
                   ", write at " + (c.write ? std::to_string(*c.write) : "none"));
      CheckedStages stages = checked(shape, kBuffers, false, c.read == 0u);
      stages.failRead = c.read;
      stages.failWrite = c.write;
      EXPECT_EQ(runChecked(shape, stages), c.thrown);
      EXPECT_EQ(stages.written(), c.written);
      if (c.read && !c.write) {
        EXPECT_EQ(stages.transformed(), *c.read) << "what was read before is transformed";
      }
    }
  }
}

// A failure of the caller's own stage leaves no thread behind either.
TEST(Pipeline, AFailedTransformationStopsTheThreads) {
  for (const Shape& shape : kShapes) {
    for (const std::size_t at : {0, 3, 6}) {
      SCOPED_TRACE(describe(shape, 7) + ", transformation failing at " + std::to_string(at));
      CheckedStages stages = checked(shape, 7);
      stages.failTransform = at;
      EXPECT_EQ(runChecked(shape, stages), "transform " + std::to_string(at));
      EXPECT_LE(stages.written(), at);
    }
  }
}

// One thread that reads and writes reads while a slot is free and otherwise
// writes: with two slots, buffer n + 2 is read only after buffer n is written.
TEST(Pipeline, OneThreadReadsAheadThenWritesInTurn) {
  const struct {
    int slots;
    std::size_t buffers;
    std::string order;
  } cases[] = {
      {2, 1, "r0 w0"},
      {2, 2, "r0 r1 w0 w1"},
      {2, 5, "r0 r1 w0 r2 w1 r3 w2 r4 w3 w4"},
      {1, 3, "r0 w0 r1 w1 r2 w2"},
      {3, 5, "r0 r1 r2 w0 r3 w1 r4 w2 w3 w4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe({c.slots, true, true}, c.buffers));
    CheckedStages stages(c.buffers, c.slots, true, true);
    EXPECT_EQ(runChecked({c.slots, true, true}, stages), "");
    EXPECT_EQ(stages.inputOutput(), c.order);
  }
}

// The early work runs while buffer 0 is still read (on the calling thread,
// or on the reading thread where the calling thread reads buffer 0), only
// when the reading asks for it, and never without threads. Where the
// calling thread reads buffer 0, asking for it starts the threads even for
// an input of one buffer.
TEST(Pipeline, EarlyWorkWhileTheFirstBufferIsRead) {
  for (const Shape& shape : kShapes) {
    for (const std::size_t buffers : {1, 3}) {
      for (const bool asked : {false, true}) {
        SCOPED_TRACE(describe(shape, buffers) + (asked ? ", early work asked for" : ""));
        CheckedStages stages = checked(shape, buffers, asked);
        stages.callStartEarly = asked;
        EXPECT_EQ(runChecked(shape, stages), "");
        EXPECT_EQ(stages.earlyRan(), asked && shape.threads);
        EXPECT_EQ(stages.written(), buffers);
      }
    }
  }
}

// A pipeline runs again after a run that failed.
TEST(Pipeline, RunsAgainAfterAFailure) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(describe(shape, 5));
    Pipeline pipeline({.slots = shape.slots,
                       .threads = shape.threads,
                       .oneInputOutputThread = shape.oneThread,
                       .firstOnCaller = shape.first},
                    endingSignals);
    CheckedStages failing = checked(shape, 5);
    failing.failWrite = 1;
    EXPECT_THROW(pipeline.run(failing), Failure);
    CheckedStages whole = checked(shape, 5);
    pipeline.run(whole);
    EXPECT_EQ(whole.written(), 5u);
  }
}

}  // namespace
}  // namespace qz
