#pragma once
// The median of a benchmark's samples and their middle half (first to third
// quartile): on a shared machine single runs vary by a third and more, so a
// figure is a median and its spread the quartiles, never the extremes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qz::bench {

struct Summary {
  double median = 0;
  double lowerQuartile = 0;
  double upperQuartile = 0;
};

// The p-quantile between the two nearest ranks (0 <= p <= 1); `sorted` is
// not empty.
inline double quantile(const std::vector<double>& sorted, double p) {
  const double h = p * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(h));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (h - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

inline Summary summarize(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {quantile(samples, 0.5), quantile(samples, 0.25), quantile(samples, 0.75)};
}

}  // namespace qz::bench
