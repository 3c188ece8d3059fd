// TRELVIK1: checks the files of choices 1 to 4 against the values the build
// computed from the delivered files.
#include "platform/program_main.h"
#include "trelvik1_expected.h"
#include "verify/verifier.h"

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

int main() {
  return qz::programMain([](qz::Env& env) {
    std::array<qz::ExpectedSums, 4> expected{};
    std::copy(qz::generated::kExpected.begin(), qz::generated::kExpected.end(), expected.begin());
    return qz::runChoiceVerifier(env, expected);
  });
}
