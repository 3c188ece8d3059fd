// TRELVIK1: checks the files of choices 1 to 4 against the values the build
// computed from the delivered files.
#include "trelvik1_expected.h"
#include "verify/verifier_main.h"

namespace {

// Walks the chosen names by index and compares each with the generated entry at the same place,
// ending at the first that differs. It indexes kExpected without a bound of its own, so the sizes
// must be known to be equal before it is called.
constexpr bool namesMatch() {
  for (std::size_t i = 0; i < qz::kChosenFiles.size(); ++i) {
    if (qz::generated::kExpected[i].fileName != qz::kChosenFiles[i]) return false;
  }
  return true;
}
// The size test stands first because && then skips namesMatch for a list of another length. The
// order matters since the dialogue takes its values by position: choice 3 reads entry 2, which
// must be the one for kChosenFiles[2].
static_assert(qz::generated::kExpected.size() == qz::kChosenFiles.size() && namesMatch(),
              "expected values must follow the order of the choices");

// Binds the built-in values to the command form, whose signature has no place for them.
int check(std::span<const char* const> arguments, const qz::CommandContext& context) {
  return qz::runChoiceCheck(arguments, context, qz::generated::kExpected);
}

constexpr qz::ProgramInfo kInfo = qz::verifierInfo({
    .name = qz::programName(qz::SuiteProgram::ChoiceVerifier),
    .purpose = "Checks that KVELTAR1, KVELTAR2 and their companion files KVELTAR1.153 and\n"
               "KVELTAR2.153 are as this build delivered them, by two check sums compared\n"
               "with the values built into it; its choice 5 starts TRELVIK2, which checks\n"
               "TRELVIK1. A file that differs raises the security alert (status 2).\n",
    .synopsis = "TRELVIK1 --check\n",
    .commandText = "From the command line (--check) it checks every file that it offers, the\n"
                   "fifth, TRELVIK1, through TRELVIK2, as its choice 5 does, with nothing of\n"
                   "the dialogue's screens: one line on standard output for each file, such as\n"
                   "KVELTAR1.EXE: Appears A-OK, or the name and HAS BEEN ALTERED OR MODIFIED\n"
                   "AND PROGRAM MAY BE INSECURE; then it ends, the menu not started.\n",
    .commandOptions = "      --check        check every file, one line for each, and end\n",
    .commandStops = "from the command line, a file that could not be read (the others are\n"
                    "         checked)",
    .examples = "Check the suite in a script:\n\n"
                "  $ TRELVIK1 --check >/dev/null || echo 'The suite is not as delivered'\n",
    .commandForm = check,
});

}  // namespace

int main(int argc, char** argv) {
  return qz::programMain(argc, argv, kInfo, [](qz::Env& env) {
    // runChoiceVerifier takes a std::array of fixed size, so the entries are copied into one; the
    // assertion on equal sizes keeps the copy within it.
    std::array<qz::ExpectedSums, qz::kChosenFiles.size()> expected{};
    std::copy(qz::generated::kExpected.begin(), qz::generated::kExpected.end(), expected.begin());
    return qz::runChoiceVerifier(env, expected);
  });
}
