// TRELVIK2: checks TRELVIK1 against the values the build computed from it.
#include "trelvik2_expected.h"
#include "verify/verifier_main.h"

// Both uses below take entry 0, so the build must supply exactly one entry, and it must be for
// TRELVIK1's file. The size is tested first so that an empty list fails here without entry 0 being
// read.
static_assert(qz::generated::kExpected.size() == 1 &&
              qz::generated::kExpected[0].fileName == qz::kSelfCheckedFile);

namespace {

// Passes the one entry by itself; runSelfCheck takes a single ExpectedSums where the check of the
// choices takes a span.
int check(std::span<const char* const> arguments, const qz::CommandContext& context) {
  return qz::runSelfCheck(arguments, context, qz::generated::kExpected[0]);
}

constexpr qz::ProgramInfo kInfo = qz::verifierInfo({
    .name = qz::programName(qz::SuiteProgram::SelfVerifier),
    .purpose = "Checks that TRELVIK1 is as this build delivered it, by two check sums\n"
               "compared with the values built into it, then starts the menu again.\n"
               "TRELVIK1 starts it (choice 5). A file that differs raises the security\n"
               "alert (status 2).\n",
    .synopsis = "TRELVIK2 --check\n",
    .commandText = "From the command line (--check) it checks TRELVIK1 with nothing of the\n"
                   "dialogue's screens: one line on standard output, TRELVIK1.EXE: Appears\n"
                   "A-OK, or the name and HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE\n"
                   "INSECURE; then it ends, the menu not started.\n",
    .commandOptions = "      --check        check TRELVIK1, print one line and end\n",
    .commandStops = "from the command line, TRELVIK1 that could not be read",
    .examples = "Check TRELVIK1 in a script:\n\n"
                "  $ TRELVIK2 --check\n",
    .commandForm = check,
});

}  // namespace

int main(int argc, char** argv) {
  // The dialogue form uses the same entry as --check, so both judge TRELVIK1 by the same two sums.
  return qz::programMain(argc, argv, kInfo, [](qz::Env& env) {
    return qz::runSelfVerifier(env, qz::generated::kExpected[0]);
  });
}
