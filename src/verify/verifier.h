#pragma once
// The two integrity verifiers. TRELVIK1 lets the user choose one of four
// delivered files, or starts TRELVIK2, which checks TRELVIK1 itself. Each
// program holds the values its files must yield, computed by the build.

#include <array>
#include <span>
#include <string_view>

#include "platform/env.h"
#include "platform/program_main.h"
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

// The command-line form, --check: each file checked as the dialogue checks
// it, with nothing of its screens, and its verdict one line on standard
// output ("KVELTAR1.EXE: Appears A-OK"); a file that cannot be read is
// reported and the others go on. TRELVIK1 checks its four files, then has
// TRELVIK2 check TRELVIK1, as its choice 5 does. The status is the alert's
// when a file failed, otherwise 1 when a file could not be checked.
int runChoiceCheck(std::span<const char* const> arguments, const CommandContext& context,
                   std::span<const ExpectedSums> expected);
int runSelfCheck(std::span<const char* const> arguments, const CommandContext& context,
                 const ExpectedSums& expected);

}  // namespace qz
