// TRELVIK2: checks TRELVIK1 against the values the build computed from it.
#include "platform/program_main.h"
#include "trelvik2_expected.h"
#include "verify/verifier.h"

static_assert(qz::generated::kExpected.size() == 1 &&
              qz::generated::kExpected[0].fileName == qz::kSelfCheckedFile);

int main() {
  return qz::programMain(
      [](qz::Env& env) { return qz::runSelfVerifier(env, qz::generated::kExpected[0]); });
}
