// TRELVIK1: checks the files of choices 1 to 4 against the values the build
// computed from the delivered files.
#include "trelvik1_expected.h"
#include "verify/verifier_main.h"

namespace {

constexpr bool namesMatch() {
  for (std::size_t i = 0; i < qz::kChosenFiles.size(); ++i) {
    if (qz::generated::kExpected[i].fileName != qz::kChosenFiles[i]) return false;
  }
  return true;
}
static_assert(qz::generated::kExpected.size() == qz::kChosenFiles.size() && namesMatch(),
              "expected values must follow the order of the choices");

}  // namespace

int main(int argc, char** argv) {
  return qz::verifierMain(argc, argv, qz::SuiteProgram::ChoiceVerifier,
                          "Checks that KVELTAR1, KVELTAR2 and their companion files KVELTAR1.153 and\n"
                          "KVELTAR2.153 are as this build delivered them, by two check sums compared\n"
                          "with the values built into it; its choice 5 starts TRELVIK2, which checks\n"
                          "TRELVIK1. A file that differs raises the security alert (status 2).\n",
                          [](qz::Env& env) {
                            std::array<qz::ExpectedSums, qz::kChosenFiles.size()> expected{};
                            std::copy(qz::generated::kExpected.begin(), qz::generated::kExpected.end(),
                                      expected.begin());
                            return qz::runChoiceVerifier(env, expected);
                          });
}
