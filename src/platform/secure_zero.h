#pragma once
// Clearing of secrets that the compiler may not remove as a dead store.

#include <string.h>

#include <cstddef>
#include <string>

namespace qz {

inline void secureZero(void* data, std::size_t size) { ::explicit_bzero(data, size); }

template <typename T>
void secureZero(T& object) {
  secureZero(&object, sizeof object);
}

// Overwrites the text's characters (and its spare capacity) before emptying it.
inline void secureZero(std::string& text) {
  text.resize(text.capacity());
  secureZero(text.data(), text.size());
  text.clear();
}

}  // namespace qz
