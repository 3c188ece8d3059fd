#pragma once
// The two integrity verifiers. TRELVIK1 lets the user choose one of four
// delivered files, or starts TRELVIK2, which checks TRELVIK1 itself. Each
// program holds the values its files must yield, computed by the build.

#include <array>
#include <string_view>

#include "platform/env.h"
#include "suite/program_files.h"

namespace qz {

// The values one delivered file must yield. The name is as the screen shows
// it; the file read is the suite folder's file of that name ("KVELTAR1.EXE"
// stands for KVELTAR1).
struct ExpectedSums {
  std::string_view fileName;
  double sum1;
  double sum2;
};

// The files of choices 1 to 4, in order; choice 5 is TRELVIK1's own file.
inline constexpr auto kChosenFiles = std::to_array<std::string_view>({
    programFile(SuiteProgram::BinaryCipher),
    "KVELTAR1.153",
    programFile(SuiteProgram::TextCipher),
    "KVELTAR2.153",
});
inline constexpr std::string_view kSelfCheckedFile = programFile(SuiteProgram::ChoiceVerifier);

// Both return the exit status: normal, or the alert's after a failed file.
// After a passed file they start the next program and do not return.
int runChoiceVerifier(Env& env, const std::array<ExpectedSums, kChosenFiles.size()>& expected);
int runSelfVerifier(Env& env, const ExpectedSums& expected);

}  // namespace qz
