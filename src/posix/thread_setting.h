#pragma once
// How many threads the ciphers may use: the machine's cores, or the number in
// QZSUITE_THREADS (1 = the calling thread only). Read once, by programMain,
// into Env::threads.

#include <optional>
#include <string_view>

namespace qz {

inline constexpr const char* kThreadsSetting = "QZSUITE_THREADS";
inline constexpr int kMostThreads = 256;

// A whole number 1..kMostThreads; anything else is no setting.
std::optional<int> parseThreadCount(std::string_view text);

// The setting when it is valid, otherwise the machine's core count.
int threadSetting();

}  // namespace qz
