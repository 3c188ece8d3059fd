// TRELVIK2: checks TRELVIK1 against the values the build computed from it.
#include "trelvik2_expected.h"
#include "verify/verifier_main.h"

static_assert(qz::generated::kExpected.size() == 1 &&
              qz::generated::kExpected[0].fileName == qz::kSelfCheckedFile);

int main(int argc, char** argv) {
  return qz::verifierMain(argc, argv, qz::SuiteProgram::SelfVerifier,
                          "Checks that TRELVIK1 is as this build delivered it, by two check sums\n"
                          "compared with the values built into it, then starts the menu again.\n"
                          "TRELVIK1 starts it (choice 5). A file that differs raises the security\n"
                          "alert (status 2).\n",
                          [](qz::Env& env) { return qz::runSelfVerifier(env, qz::generated::kExpected[0]); });
}
