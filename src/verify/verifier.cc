/*
 * Sums a delivered file record by record and compares two check sums with the values handed in,
 * for a screen dialogue and for a command-line form. Both forms go through checkOneFile, which
 * opens, reads and shows one file and returns the verdict. The dialogues turn a failed verdict
 * into the alert and its status, and after a pass start another program. The command line writes
 * one line per checked file instead, turns exceptions into statuses and keeps the worst, so one
 * unreadable file does not hide the others.
 */
#include "verify/verifier.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/numeric_text.h"
#include "console/screen.h"
#include "platform/colours.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "run/error_stop.h"
#include "run/messages.h"
#include "verify/check_sums.h"

namespace qz {

namespace {

constexpr std::size_t kRecordsPerRead = 512;

// What differs between the two programs around the check: the blank lines
// after reading and after a passed file.
struct Variant {
  int blankLines;
};
constexpr Variant kChoiceVariant{2};
constexpr Variant kSelfVariant{3};

CheckSums readCheckSums(RecordFile& file, std::int64_t records) {
  CheckSums sums;
  std::vector<std::uint8_t> buffer(kRecordsPerRead * kCheckRecordSize);
  for (std::int64_t first = 0; first < records;) {
    // The last piece takes what is left: 1300 records are read as 512, 512 and 276. With no
    // records the loop does not run and the sums stay as they were initialised.
    const auto count = std::min<std::int64_t>(records - first, kRecordsPerRead);
    const std::span<std::uint8_t> chunk(buffer.data(),
                                        static_cast<std::size_t>(count) * kCheckRecordSize);
    file.read(static_cast<std::uint64_t>(first), chunk);
    addRecords(sums, chunk);
    first += count;
  }
  return sums;
}

// Reads the file, shows its sums beside the expected ones; true if both match.
bool checkOneFile(Env& env, Screen& screen, const ExpectedSums& expected, const Variant& variant) {
  const std::string name(expected.fileName);
  const std::string path = suiteFile(env.suiteDirectory, executableName(name)).string();
  auto file = env.files.openRecordFile(path, kCheckRecordSize, RecordAccess::ReadOnly);
  const std::uint64_t length = file->length();
  const std::uint64_t records = recordsFor(length, kCheckRecordSize);
  // The limit is tested before anything is shown or read, so a file that is too large ends in an
  // error stop naming its path and not in a verdict.
  if (records > kLargestCount) {
    throw ErrorStop(msg::kOverflow, tooLargeReason(length, kLargestCount * kCheckRecordSize,
                                                   "that are checked"))
        .about(path);
  }

  screen.blankLines(1);
  screen.setColours(colour::kBlink + colour::kLightGrey, colour::kBlack);
  screen.printLine(" * * *  R U N N I N G  * * *");
  // The colours go back before the reading starts, so a stop during the read does not leave later
  // text blinking.
  screen.setColours(kDefaultForeground, kDefaultBackground);

  const CheckSums sums = readCheckSums(*file, static_cast<std::int64_t>(records));
  screen.blankLines(variant.blankLines);
  file->close();

  // Counts whole records, so the figure shown can be larger than the file's length when the last
  // record is only partly filled.
  const auto bytes = static_cast<std::int64_t>(records * kCheckRecordSize);
  screen.printLine(" Checked " + numericText(bytes) + " bytes of file: " + name);
  const std::string prefix = " File " + name;
  screen.printLine(prefix + "  Security Check Sum1 Calculated =" + numericText(sums.sum1));
  screen.printLine(prefix + "  Security Check Sum1 should be  =" + numericText(expected.sum1));
  screen.printLine(prefix + "  Security Check Sum2 Calculated =" + numericText(sums.sum2));
  screen.printLine(prefix + "  Security Check Sum2 should be  =" + numericText(expected.sum2));
  screen.blankLines(1);
  // The doubles are compared exactly, with no tolerance, so the expected values must come from the
  // same arithmetic as addRecords; one sum that differs is enough to fail the file.
  return sums.sum1 == expected.sum1 && sums.sum2 == expected.sum2;
}

void showAlert(Screen& screen, std::string_view fileName) {
  const std::string rule(55, '=');
  screen.blankLines(1);
  screen.printLine(rule);
  screen.printLine("S E C U R I T Y       A L E R T   /   V I O L A T I O N");
  screen.printLine(rule);
  screen.blankLines(1);
  screen.printLine(std::string(fileName) + " HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE");
}

// Runs the check; after a pass shows the verdict and returns true.
bool verify(Env& env, Screen& screen, const ExpectedSums& expected, const Variant& variant) {
  if (!checkOneFile(env, screen, expected, variant)) {
    showAlert(screen, expected.fileName);
    return false;
  }
  screen.printLine(" File " + std::string(expected.fileName) + " <<< Appears A-OK >>>");
  screen.blankLines(variant.blankLines);
  return true;
}

// The choice question; out-of-range numbers are asked for again. A refused
// reply is asked again with "? " alone, and an empty one keeps the number
// taken before it.
int readChoice(Screen& screen) {
  // Starting from 0 makes an empty first reply fall outside 1 to 5 and be asked again. After a 7,
  // an empty reply is again 7 and is refused again.
  std::int16_t choice = 0;
  for (;;) {
    screen.blankLines(1);
    screen.numberInput(" Enter which NUMBER to verify ", choice, parseFlooredInt16,
                       Retry::MarkOnly);
    if (choice >= 1 && choice <= 5) return choice;
    screen.printLine(" Enter a Number between 1 and 5 ");
  }
}

// The worse of two statuses: the alert before an error stop.
int worse(int a, int b) {
  if (a == kExitAlert || b == kExitAlert) return kExitAlert;
  // With no alert on either side the first status that is not normal wins, so a normal a and an
  // error b give the error.
  return a != kExitNormal ? a : b;
}

// Only --check, alone, is taken.
bool takeCheck(std::span<const char* const> arguments, const CommandContext& context) {
  const Messages& messages = context.messages;
  // Reads the first argument without testing for one, so the caller must pass at least one.
  const std::string_view first = arguments[0];
  if (first != "--check") {
    messages.usage("unknown argument '" + std::string(first) + "'", usageText(context.info));
    return false;
  }
  if (arguments.size() > 1) {
    messages.usage("unexpected argument '" + std::string(arguments[1]) + "'", usageText(context.info));
    return false;
  }
  return true;
}

int checkFiles(std::span<const ExpectedSums> expected, const CommandContext& context) {
  Screen screen(context.env.terminal);
  int status = kExitNormal;
  for (const ExpectedSums& e : expected) {
    const std::string name(e.fileName);
    // The try is inside the loop so that a file which cannot be opened or read is reported and the
    // next is still checked.
    try {
      const bool passed = checkOneFile(context.env, screen, e, kChoiceVariant);
      context.streams.write(name + (passed ? ": Appears A-OK\n"
                                           : ": HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE\n"));
      if (!passed) status = kExitAlert;
    } catch (...) {
      status = worse(status, context.messages.stop(std::current_exception(), name));
    }
  }
  return status;
}

}  // namespace

int runChoiceCheck(std::span<const char* const> arguments, const CommandContext& context,
                   std::span<const ExpectedSums> expected) {
  if (!takeCheck(arguments, context)) return kExitError;
  const int status = checkFiles(expected, context);
  try {
    // TRELVIK2 runs even when a file before it failed, and its status is merged: four passes and
    // an alert from TRELVIK2 give the alert.
    return worse(status, context.runProgram(programFile(SuiteProgram::SelfVerifier), {"--check"}));
  } catch (...) {
    return worse(status, context.messages.stop(std::current_exception(), std::string(kSelfCheckedFile)));
  }
}

int runSelfCheck(std::span<const char* const> arguments, const CommandContext& context,
                 const ExpectedSums& expected) {
  if (!takeCheck(arguments, context)) return kExitError;
  return checkFiles(std::span<const ExpectedSums>(&expected, 1), context);
}

int runChoiceVerifier(Env& env, const std::array<ExpectedSums, 4>& expected) {
  Screen screen(env.terminal);
  screen.printLine(" Tamper PROOF verification check      TRELVIK1 V1.53");
  screen.blankLines(2);
  for (std::size_t i = 0; i < kChosenFiles.size(); ++i) {
    screen.printLine(" (" + std::to_string(i + 1) + ") Verify '" + std::string(kChosenFiles[i]) + "' ");
  }
  screen.printLine(" (5) Verify '" + std::string(kSelfCheckedFile) + "' ");

  const int choice = readChoice(screen);
  // This start must not return: expected has four entries, and choice 5 would index entry 4, past
  // its end.
  if (choice == 5) env.starter.start(programFile(SuiteProgram::SelfVerifier));
  if (!verify(env, screen, expected[static_cast<std::size_t>(choice - 1)], kChoiceVariant)) {
    return kExitAlert;
  }
  const std::string answer = screen.askItem(" Wish to Verify other Files (Y or N) ");
  // Only the first letter counts, so yes works like Y; an empty reply goes on to the launcher.
  if (!answer.empty() && (answer.front() == 'Y' || answer.front() == 'y')) {
    env.starter.start(programFile(SuiteProgram::ChoiceVerifier));
  }
  env.starter.start(programFile(SuiteProgram::Launcher));
  return kExitNormal;  // not reached: the launcher replaces this program
}

int runSelfVerifier(Env& env, const ExpectedSums& expected) {
  Screen screen(env.terminal);
  screen.printLine(" Tamper Proof check of Anti-tamper system    TRELVIK2 V1.53");
  screen.blankLines(2);
  screen.printLine(" (5) Verify '" + std::string(kSelfCheckedFile) + "'");
  screen.blankLines(2);
  // Leaves with the alert's status before the pause, so the menu is not started after a failed
  // check.
  if (!verify(env, screen, expected, kSelfVariant)) return kExitAlert;
  screen.askItem(" <PAUSE> Press ENTER to Continue ");
  env.starter.start(programFile(SuiteProgram::Launcher));
  return kExitNormal;  // not reached: the launcher replaces this program
}

}  // namespace qz
