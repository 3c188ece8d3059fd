#include "run/secure_zero.h"

#include <string.h>

namespace qz {

// The C library's clearing that is never taken for a dead store (glibc, the
// BSDs).
void secureZero(void* data, std::size_t size) { ::explicit_bzero(data, size); }

}  // namespace qz
