#pragma once
// Read ahead, write behind: a ring of buffers through three stages. A
// thread of its own reads into a free buffer, the calling thread transforms
// a buffer read, another thread writes a buffer transformed and so frees it;
// buffer n of the run uses slot n % slots of the ring, so buffer n is read
// only once buffer n - slots has been written.
//
// A write that fails stops everything at once. A read that fails ends the
// reading: the buffers read before it are transformed and written, as one
// buffer after another would have them. Either failure is then thrown to
// the caller, once every thread has been joined; so is one of the caller's
// own stages. Without threads (or when the system gives none) the same
// stages run one buffer after another on the calling thread, in slot 0.
// A pipeline may also start its threads only once the input proves longer
// than one buffer (PipelineShape::firstOnCaller), so that a short input
// starts none.

#include <cstddef>
#include <exception>
#include <limits>

#include "parallel/helper_threads.h"

namespace qz {

// A program's part: what is read, transformed and written. n numbers the
// buffers of the run from 0; slot is its buffer in the ring.
class PipelineStages {
 public:
  // Fills the buffer; true when the input ended with it. On the reading
  // thread (the calling thread without threads).
  virtual bool read(std::size_t n, int slot) = 0;
  // On the calling thread.
  virtual void transform(std::size_t n, int slot) = 0;
  // On the writing thread (the calling thread without threads).
  virtual void write(std::size_t n, int slot) = 0;
  // While buffer 0 is still read, once the reading has called
  // Pipeline::startEarly(): work that must be done before the first
  // transformation and can be done meanwhile. On the calling thread, or,
  // where the calling thread reads buffer 0 itself (firstOnCaller), on the
  // reading thread.
  virtual void early() {}

 protected:
  ~PipelineStages() = default;
};

struct PipelineShape {
  int slots = 2;             // buffers in the ring, at least 1
  bool threads = true;       // false: one buffer after another on the calling thread
  // One thread reads and writes, one call at a time, reading while a slot
  // is free: read 0, read 1, write 0, read 2, write 1, ... with two slots.
  // For input and output that may be one file, and not for two threads at
  // once.
  bool oneInputOutputThread = false;
  // With threads: the calling thread reads buffer 0 itself, and the threads
  // start only when the input goes on past it (the read did not end it) or
  // the reading calls startEarly(); an input of one buffer then starts no
  // thread. For an input whose length is not known ahead.
  bool firstOnCaller = false;
};

class Pipeline {
 public:
  // Its threads hold the ending signals back (HelperThreads).
  Pipeline(PipelineShape shape, EndingSignals& signals);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Runs the stages until the buffer with which the input ended has been
  // written.
  void run(PipelineStages& stages);

  // The stages as callables: read(n, slot) -> bool, transform(n, slot),
  // write(n, slot), early().
  template <typename Read, typename Transform, typename Write, typename Early>
  void run(Read& read, Transform& transform, Write& write, Early& early) {
    struct Stages final : PipelineStages {
      Stages(Read& r, Transform& t, Write& w, Early& e) : r_(r), t_(t), w_(w), e_(e) {}
      bool read(std::size_t n, int slot) override { return r_(n, slot); }
      void transform(std::size_t n, int slot) override { t_(n, slot); }
      void write(std::size_t n, int slot) override { w_(n, slot); }
      void early() override { e_(); }
      Read& r_;
      Transform& t_;
      Write& w_;
      Early& e_;
    } stages(read, transform, write, early);
    run(stages);
  }

  // Called by the reading stage: the calling thread, should it still wait
  // for buffer 0, runs the stages' early work now; where the calling thread
  // reads buffer 0 itself, the threads start now and the reading thread
  // runs the early work.
  void startEarly();

  // Whether the last run went on threads of its own.
  bool threaded() const { return threaded_; }

 private:
  static constexpr std::size_t kNotYet = std::numeric_limits<std::size_t>::max();

  void oneAfterAnother(PipelineStages& stages, std::size_t from = 0);
  // Buffer 0 read on the calling thread, the threads started only past it.
  void firstOnCaller(PipelineStages& stages);
  // The calling thread's part with threads, from buffer `from` on.
  void transformAll(PipelineStages& stages, std::size_t from);
  // The loop of a thread that reads, writes, or both.
  void serve(PipelineStages& stages, bool reads, bool writes, std::size_t first);
  // Whether a reading and writing thread could be had.
  bool startThreads(PipelineStages& stages);

  PipelineShape shape_;
  bool threaded_ = false;
  PipelineStages* stages_ = nullptr;  // those of the run in hand
  bool callerReads_ = false;          // buffer 0 is being read on the calling thread
  HelperThreads helpers_;
  // Under helpers_.mutex:
  bool go_ = false;         // every thread started
  bool early_ = false;      // the reading asked for the early work
  bool earlyDone_ = false;  // the reading thread did it (firstOnCaller)
  std::size_t read_ = 0;    // buffers read
  std::size_t transformed_ = 0;
  std::size_t written_ = 0;
  std::size_t end_ = kNotYet;  // buffers of the run, once the input ended or failed
  std::exception_ptr readFailure_, writeFailure_, earlyFailure_;
};

}  // namespace qz
