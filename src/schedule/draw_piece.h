#pragma once
// How the draw engine hands its draws to the caller: in pieces, each within
// one run of the plan, through the caller's sink.

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "schedule/draw_plan.h"
#include "schedule/use_tally.h"

namespace qz {

// Draws first .. first + size - 1, all of run `run` of the plan (draws
// offset .. offset + size - 1 of it): for each, C(k) after its step, and the
// seeds j and k it used. The caller maps a state to its range (drawOf, or a
// kernel's drawsOf).
struct DrawPiece {
  std::uint64_t first = 0;
  std::size_t size = 0;
  std::size_t run = 0;
  std::uint64_t offset = 0;
  const std::uint32_t* state = nullptr;
  const std::uint8_t* j = nullptr;  // 1..nB
  const std::uint8_t* k = nullptr;  // 1..nC
};

// The caller's sink, whatever its type.
struct PieceSink {
  void* sink;
  void (*call)(void*, const DrawPiece&);
  void operator()(const DrawPiece& p) const { call(sink, p); }
};

// Draws u..v-1 on their way out, from whichever thread made them: their
// lazy states reduced, the counting ones tallied by that thread, and all
// handed to the caller. One is made for each call of DrawEngine: for a plan
// of runs (PlanHandOver), or by a caller that knows its draws' layout better
// than a plan of runs can say it (the text program's lines).
class HandOver {
 public:
  // Must not throw; may run on several threads at once, each with its own
  // tally.
  virtual void operator()(std::uint64_t u, std::uint64_t v, std::uint32_t* states, const std::uint8_t* js,
                          const std::uint8_t* ks, UseTally& tally) const = 0;

 protected:
  ~HandOver() = default;
};

// The draws of a plan of runs, to the sink in pieces of at most `most` draws
// that never cross a run.
class PlanHandOver final : public HandOver {
 public:
  PlanHandOver(const DrawPlan& plan, std::size_t most, bool counting, const Kernels& kernels, PieceSink sink,
               std::uint64_t nB, std::uint64_t nC)
      : plan_(plan), most_(most), counting_(counting), kernels_(kernels), sink_(sink), nB_(nB), nC_(nC) {}

  void operator()(std::uint64_t u, std::uint64_t v, std::uint32_t* states, const std::uint8_t* js,
                  const std::uint8_t* ks, UseTally& tally) const override {
    kernels_.reduceStates(states, static_cast<std::size_t>(v - u));
    plan_.pieces(u, v, most_, [&](std::uint64_t from, std::uint64_t to, bool counting, std::size_t run,
                                  std::uint64_t offset) {
      const auto at = static_cast<std::size_t>(from - u);
      const auto size = static_cast<std::size_t>(to - from);
      if (counting_ && counting) tally.add(js + at, ks + at, size, nB_, nC_);
      sink_(DrawPiece{.first = from, .size = size, .run = run, .offset = offset, .state = states + at,
                      .j = js + at, .k = ks + at});
    });
  }

 private:
  const DrawPlan& plan_;
  std::size_t most_;
  bool counting_;  // the plan has draws to count, and somewhere to count them
  const Kernels& kernels_;
  PieceSink sink_;
  std::uint64_t nB_, nC_;
};

}  // namespace qz
