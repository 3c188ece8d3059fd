#pragma once
// Clearing of secrets that the compiler may not remove as a dead store.

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace qz {

void secureZero(void* data, std::size_t size);

// Only for types whose bytes are their whole value: a vector or a string
// would lose its pointer and keep its contents.
template <typename T>
  requires std::is_trivially_copyable_v<T>
void secureZero(T& object) {
  secureZero(&object, sizeof object);
}

// Overwrites a vector's elements, which it keeps: a buffer wiped between
// uses is used again at its size. A name of its own: what secureZero takes
// it clears as bytes, and a vector's bytes are not its contents.
template <typename T, typename A>
  requires std::is_trivially_copyable_v<T>
void secureZeroElements(std::vector<T, A>& items) {
  if (!items.empty()) secureZero(items.data(), items.size() * sizeof(T));
}

// Overwrites the text's characters (and its spare capacity) before emptying it.
inline void secureZero(std::string& text) {
  text.resize(text.capacity());
  secureZero(text.data(), text.size());
  text.clear();
}

}  // namespace qz
