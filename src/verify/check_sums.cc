/*
 * Folds bytes into two polynomial remainders and carries the record count in the low part of the
 * second, so that a file can be summed chunk by chunk.
 */
#include "verify/check_sums.h"

#include <cassert>
#include <cmath>

namespace qz {

double checkSumStep(double sum, double base, double prime, std::uint8_t byte) {
  return std::fmod(sum * base + (static_cast<double>(byte) + 1.0), prime);
}

void addRecords(CheckSums& sums, std::span<const std::uint8_t> records) {
  assert(records.size() % kCheckRecordSize == 0);
  double s1 = sums.sum1;
  // Splits sum2 into hash and count: the start value 153153 * 32768 gives h = 153153 and count =
  // 0.
  double h = std::floor(sums.sum2 / kSum2CountSpan);
  double count = sums.sum2 - h * kSum2CountSpan;
  for (std::size_t at = 0; at < records.size(); at += kCheckRecordSize) {
    for (std::size_t i = at; i < at + kCheckRecordSize; ++i) {
      s1 = checkSumStep(s1, kSum1Base, kSum1Prime, records[i]);
      h = checkSumStep(h, kSum2Base, kSum2Prime, records[i]);
    }
    count = std::fmod(count + 1.0, kSum2CountSpan);
  }
  sums.sum1 = s1;
  sums.sum2 = h * kSum2CountSpan + count;
}

}  // namespace qz
