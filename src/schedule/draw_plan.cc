/*
 * Builds a plan from runs, numbering them separately once an empty one is left out.
 */
#include "schedule/draw_plan.h"

namespace qz {

void DrawPlan::clear() {
  start_.assign(1, 0);
  counting_.clear();
  index_.clear();
  added_ = 0;
  skipped_ = false;
  anyCounting_ = false;
}

void DrawPlan::numberRuns() {
  index_.resize(counting_.size());
  // Runs of 5, 3, 0, 4 give {0, 1} here, then 3.
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = i;
  skipped_ = true;
}

void DrawPlan::set(std::span<const DrawRun> runs) {
  clear();
  for (const DrawRun& run : runs) add(run.count, run.counting);
}

}  // namespace qz
