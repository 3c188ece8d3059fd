// The thread setting: a whole number 1 to 256, or the processors the
// process may use, its processor quota counted in.

#include "posix/thread_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace qz {
namespace {

// The whole text must be the number: a sign, a blank or a fraction refuses it all, so "2.0" does
// not give 2. A leading zero is allowed, since the range holds for the value and not for the
// digits.
TEST(ThreadSetting, WholeNumbersFromOneTo256) {
  EXPECT_EQ(parseThreadCount("1"), 1);
  EXPECT_EQ(parseThreadCount("15"), 15);
  EXPECT_EQ(parseThreadCount("256"), 256);
  EXPECT_EQ(parseThreadCount("0256"), 256);
  for (const char* bad : {"", "0", "257", "-1", "+2", " 2", "2 ", "2.0", "two", "99999"}) {
    EXPECT_EQ(parseThreadCount(bad), std::nullopt) << bad;
  }
}

// A quota file of the test's own under a cgroup root of its own: the
// membership as /proc/self/cgroup gives it, the files each group holds, and
// the processors the quota allows.
struct QuotaCase {
  const char* name;
  std::string membership;
  std::vector<std::pair<std::string, std::string>> files;  // path under the root, first line
  std::optional<int> processors;
};

TEST(ThreadSetting, AProcessorQuotaCountsIn) {
  // The quota is looked up by the line that lists cpu, here group /a/b; the memory line names a
  // different group and must not lead to it.
  const std::string v1 = "4:memory:/a\n1:cpu,cpuacct:/a/b\n0::/\n";
  // Quota over period is rounded up: 150000 / 100000 is 1.5 and gives 2, 30000 / 100000 gives 1.
  // Groups above count too, and the smallest result wins: 8 in a/b and 3 in a give 3.
  const QuotaCase cases[] = {
      {"v2 two processors", "0::/a/b\n", {{"a/b/cpu.max", "200000 100000"}}, 2},
      {"v2 one and a half, rounded up", "0::/a/b\n", {{"a/b/cpu.max", "150000 100000"}}, 2},
      {"v2 less than one", "0::/a/b\n", {{"a/b/cpu.max", "30000 100000"}}, 1},
      {"v2 no quota", "0::/a/b\n", {{"a/b/cpu.max", "max 100000"}}, std::nullopt},
      {"v2 the tighter group above", "0::/a/b\n",
       {{"a/b/cpu.max", "800000 100000"}, {"a/cpu.max", "300000 100000"}}, 3},
      {"v2 the group seen from outside a container", "0::/outside/name\n", {{"cpu.max", "400000 100000"}}, 4},
      {"v2 beside v1", "0::/a\n", {{"unified/a/cpu.max", "500000 100000"}}, 5},
      {"v2 damaged", "0::/a\n", {{"a/cpu.max", "lots 100000"}}, std::nullopt},
      {"v1 three processors", v1,
       {{"cpu,cpuacct/a/b/cpu.cfs_quota_us", "300000"}, {"cpu,cpuacct/a/b/cpu.cfs_period_us", "100000"}}, 3},
      {"v1 through the link named cpu", v1,
       {{"cpu/a/cpu.cfs_quota_us", "250000"}, {"cpu/a/cpu.cfs_period_us", "100000"}}, 3},
      {"v1 no quota", v1,
       {{"cpu,cpuacct/a/b/cpu.cfs_quota_us", "-1"}, {"cpu,cpuacct/a/b/cpu.cfs_period_us", "100000"}}, std::nullopt},
      {"v1 only another controller's group", "4:memory:/a\n",
       {{"memory/a/cpu.cfs_quota_us", "100000"}, {"memory/a/cpu.cfs_period_us", "100000"}}, std::nullopt},
      {"no files", v1, {}, std::nullopt},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, as several cases use the same paths and must not find each other's
    // files.
    const testing::TempDir root;
    for (const auto& [path, line] : c.files) {
      std::filesystem::create_directories((root.path() / path).parent_path());
      testing::writeFile(root.path() / path, line + "\n");
    }
    EXPECT_EQ(quotaProcessors(root.path(), c.membership), c.processors);
  }
}

TEST(ThreadSetting, TheSettingOrTheCores) {
  const char* old = std::getenv(kThreadsSetting);
  // Copied before the first setenv, which may make the pointer from getenv invalid; afterwards old
  // only tells whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv(kThreadsSetting, "3", 1);
  EXPECT_EQ(threadSetting(), 3);
  ::setenv(kThreadsSetting, "many", 1);
  // A text that is no number counts as no setting. The cores differ between machines, so the two
  // results are compared with each other.
  const int cores = threadSetting();
  ::unsetenv(kThreadsSetting);
  EXPECT_EQ(threadSetting(), cores);
  EXPECT_GE(cores, 1);
  if (old) ::setenv(kThreadsSetting, saved.c_str(), 1);
}

}  // namespace
}  // namespace qz
