#pragma once
// The signals that end a program from outside (Ctrl-C, SIGTERM, ...), as the
// programs reach them: held back on a thread while it does what must not be
// cut short, and on every thread a program starts beside its own.

namespace qz {

class EndingSignals {
 public:
  virtual ~EndingSignals() = default;

  // Holds the ending signals back on the calling thread until the matching
  // release(). Holds nest: a pending signal arrives when the thread's last
  // hold ends. A thread started meanwhile keeps the hold for its whole life,
  // so that a signal always reaches the program's own thread, which may be
  // holding it back (a file half replaced, a file rewritten in place), and
  // never a helper.
  virtual void hold() = 0;
  virtual void release() = 0;

  // A hold for as long as this lives.
  class Hold {
   public:
    explicit Hold(EndingSignals& signals) : signals_(signals) { signals_.hold(); }
    ~Hold() { signals_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    EndingSignals& signals_;
  };
};

}  // namespace qz
