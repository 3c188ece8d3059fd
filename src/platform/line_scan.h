#pragma once
// The scan that text lines are cut by, in its plain form: the run of
// ordinary characters before the next CR, LF or NUL, byte by byte. The
// kernel sets hold it with the forms of each instruction set (ordinaryRun
// in kernels/kernels.h), the plain set this one.

#include <cstddef>

namespace qz {

// How many of the n bytes at p come before the first CR, LF or NUL (n when
// there is none).
inline std::size_t ordinaryRun(const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] != '\r' && p[i] != '\n' && p[i] != '\0') ++i;
  return i;
}

}  // namespace qz
