#include "verify/verifier.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/numeric_text.h"
#include "console/reply.h"
#include "console/small_dialogue.h"
#include "platform/error_stop.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/terminal.h"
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

class Screen {
 public:
  explicit Screen(Env& env) : env_(env) {}

  void print(std::string_view text) { env_.terminal.write(text); }
  void line(std::string_view text = " ") { showLine(env_, text); }
  void blankLines(int count) {
    for (int i = 0; i < count; ++i) line();
  }
  std::string reply() { return readReply(env_); }
  // A closing question: a reply with a comma outside quotes asks it again.
  std::string closingAnswer(std::string_view question) { return askItem(env_, question).text; }

 private:
  Env& env_;
};

CheckSums readCheckSums(RecordFile& file, std::int64_t records) {
  CheckSums sums;
  std::vector<std::uint8_t> buffer(kRecordsPerRead * kCheckRecordSize);
  for (std::int64_t first = 0; first < records;) {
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
  env.files.requireExisting(path);
  auto file = env.files.openRecordFile(path, kCheckRecordSize, false);
  const std::uint64_t length = file->length();
  const std::uint64_t records = recordsFor(length, kCheckRecordSize);
  if (records > kLargestCount) throw ErrorStop(msg::kOverflow);

  screen.line();
  env.terminal.setColours(23, 0, std::nullopt);
  screen.line(" * * *  R U N N I N G  * * *");
  env.terminal.setColours(7, 0, std::nullopt);

  const CheckSums sums = readCheckSums(*file, static_cast<std::int64_t>(records));
  screen.blankLines(variant.blankLines);
  file->close();

  const auto bytes = static_cast<std::int64_t>(records * kCheckRecordSize);
  screen.line(" Checked " + numericText(bytes) + " bytes of file: " + name);
  const std::string prefix = " File " + name;
  screen.line(prefix + "  Security Check Sum1 Calculated =" + numericText(sums.sum1));
  screen.line(prefix + "  Security Check Sum1 should be  =" + numericText(expected.sum1));
  screen.line(prefix + "  Security Check Sum2 Calculated =" + numericText(sums.sum2));
  screen.line(prefix + "  Security Check Sum2 should be  =" + numericText(expected.sum2));
  screen.line();
  return sums.sum1 == expected.sum1 && sums.sum2 == expected.sum2;
}

void showAlert(Screen& screen, std::string_view fileName) {
  const std::string rule(55, '=');
  screen.line();
  screen.line(rule);
  screen.line("S E C U R I T Y       A L E R T   /   V I O L A T I O N");
  screen.line(rule);
  screen.line();
  screen.line(std::string(fileName) + " HAS BEEN ALTERED OR MODIFIED AND PROGRAM MAY BE INSECURE");
}

// Runs the check; after a pass shows the verdict and returns true.
bool verify(Env& env, Screen& screen, const ExpectedSums& expected, const Variant& variant) {
  if (!checkOneFile(env, screen, expected, variant)) {
    showAlert(screen, expected.fileName);
    return false;
  }
  screen.line(" File " + std::string(expected.fileName) + " <<< Appears A-OK >>>");
  screen.blankLines(variant.blankLines);
  return true;
}

// The choice question; out-of-range numbers are asked for again.
int readChoice(Screen& screen) {
  std::int16_t choice = 0;
  for (;;) {
    screen.line();
    screen.print(" Enter which NUMBER to verify ");
    screen.print("? ");
    for (;;) {
      const ItemReply item = parseItem(screen.reply());
      if (item.status == ReplyStatus::Empty) break;
      const NumberReply<std::int16_t> number = parseFlooredInt16(item);
      if (number.status == NumberStatus::Ok) {
        choice = number.value;
        break;
      }
      if (number.status == NumberStatus::Overflow) screen.line(msg::kOverflow);
      screen.line(msg::kRedoFromStart);
      screen.print("? ");
    }
    if (choice >= 1 && choice <= 5) return choice;
    screen.line(" Enter a Number between 1 and 5 ");
  }
}

}  // namespace

int runChoiceVerifier(Env& env, const std::array<ExpectedSums, 4>& expected) {
  Screen screen(env);
  screen.line(" Tamper PROOF verification check      TRELVIK1 V1.53");
  screen.blankLines(2);
  for (std::size_t i = 0; i < kChosenFiles.size(); ++i) {
    screen.line(" (" + std::to_string(i + 1) + ") Verify '" + std::string(kChosenFiles[i]) + "' ");
  }
  screen.line(" (5) Verify '" + std::string(kSelfCheckedFile) + "' ");

  const int choice = readChoice(screen);
  if (choice == 5) env.starter.start("TRELVIK2.EXE");
  if (!verify(env, screen, expected[static_cast<std::size_t>(choice - 1)], kChoiceVariant)) {
    return kExitAlert;
  }
  const std::string answer = screen.closingAnswer(" Wish to Verify other Files (Y or N) ");
  if (!answer.empty() && (answer.front() == 'Y' || answer.front() == 'y')) {
    env.starter.start("TRELVIK1.EXE");
  }
  env.starter.start("OBRANDO.EXE");
  return kExitNormal;  // not reached: the launcher replaces this program
}

int runSelfVerifier(Env& env, const ExpectedSums& expected) {
  Screen screen(env);
  screen.line(" Tamper Proof check of Anti-tamper system    TRELVIK2 V1.53");
  screen.blankLines(2);
  screen.line(" (5) Verify '" + std::string(kSelfCheckedFile) + "'");
  screen.blankLines(2);
  if (!verify(env, screen, expected, kSelfVariant)) return kExitAlert;
  screen.closingAnswer(" <PAUSE> Press ENTER to Continue ");
  env.starter.start("OBRANDO.EXE");
  return kExitNormal;  // not reached: the launcher replaces this program
}

}  // namespace qz
