#pragma once
// How many threads the ciphers may use: the processors the process may run
// on, or the number in QZSUITE_THREADS (1 = the calling thread only). Read
// once, by programMain, into Env::threads.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

inline constexpr const char* kThreadsSetting = "QZSUITE_THREADS";
inline constexpr int kMostThreads = 256;

// A whole number 1..kMostThreads; anything else is no setting.
std::optional<int> parseThreadCount(std::string_view text);

// The processors' worth of time that a processor quota allows, rounded up,
// from the cgroup files under `root` (/sys/fs/cgroup) of the groups that
// `membership` (the text of /proc/self/cgroup) names and of those above
// them, the tightest of them: cpu.max of cgroup v2 ("200000 100000" is two
// processors, "max 100000" none), cpu.cfs_quota_us over cpu.cfs_period_us
// of v1 (-1: none). Nothing where no quota is set or none can be read.
std::optional<int> quotaProcessors(const std::filesystem::path& root, const std::string& membership);

// The processors this process may use: those of its affinity mask (which a
// container or taskset can narrow), no more than its processor quota allows.
int usableProcessors();

// The setting when it is valid, otherwise the usable processors.
int threadSetting();

}  // namespace qz
