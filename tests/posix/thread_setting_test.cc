// The thread setting: a whole number 1 to 256, or the machine's cores.

#include "posix/thread_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qz {
namespace {

TEST(ThreadSetting, WholeNumbersFromOneTo256) {
  EXPECT_EQ(parseThreadCount("1"), 1);
  EXPECT_EQ(parseThreadCount("15"), 15);
  EXPECT_EQ(parseThreadCount("256"), 256);
  EXPECT_EQ(parseThreadCount("0256"), 256);
  for (const char* bad : {"", "0", "257", "-1", "+2", " 2", "2 ", "2.0", "two", "99999"}) {
    EXPECT_EQ(parseThreadCount(bad), std::nullopt) << bad;
  }
}

TEST(ThreadSetting, TheSettingOrTheCores) {
  const char* old = std::getenv(kThreadsSetting);
  const std::string saved = old ? old : "";
  ::setenv(kThreadsSetting, "3", 1);
  EXPECT_EQ(threadSetting(), 3);
  ::setenv(kThreadsSetting, "many", 1);
  const int cores = threadSetting();
  ::unsetenv(kThreadsSetting);
  EXPECT_EQ(threadSetting(), cores);
  EXPECT_GE(cores, 1);
  if (old) ::setenv(kThreadsSetting, saved.c_str(), 1);
}

}  // namespace
}  // namespace qz
