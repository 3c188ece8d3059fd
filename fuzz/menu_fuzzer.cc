// The menu and choice replies of the small programs: OBRANDO's option,
// FENDRIL's closing question, TRELVIK1's choice and closing question, and
// TRELVIK2's pause. The first byte of the first line picks the program; the
// other lines are its replies. Each run is checked against what the replies
// taken so far must lead to: the program started, the exit status, or the
// end of the replies.
#include <optional>

#include "console/reply.h"
#include "docindex/doc_index.h"
#include "fuzz_support.h"
#include "launcher/launcher.h"
#include "verify/check_sums.h"
#include "verify/verifier.h"

namespace {

using qz::ItemReply;
using qz::NumberStatus;
using qz::ReplyStatus;

// How a run ended.
struct Outcome {
  std::optional<std::string> started;  // the program started
  std::optional<int> status;           // the exit status returned
  // A finished run sets exactly one of started, status and inputPastEnd.
  bool inputPastEnd = false;
  std::size_t replies = 0;             // replies taken
  // Equality covers the reply count too, so a run that ends the right way after one reply too many
  // still differs.
  bool operator==(const Outcome&) const = default;
};

// Turns the three ways out of a run into an Outcome: a normal return gives the status,
// ProgramStarted the program's name, and an ErrorStop the end of the replies. Other exceptions are
// not caught here.
template <typename Run>
Outcome runProgram(const std::vector<std::string>& replies, qz::fuzz::FuzzEnv& fuzzEnv, Run run) {
  Outcome outcome;
  try {
    outcome.status = run(fuzzEnv.env);
  } catch (const qz::testing::ProgramStarted& started) {
    outcome.started = started.program;
  } catch (const qz::ErrorStop& stop) {
    // Aborts on an error stop of another kind, so that a missing file, say, cannot pass for the
    // end of the replies.
    qz::fuzz::checkInputPastEnd(stop, fuzzEnv.terminal);
    outcome.inputPastEnd = true;
  }
  outcome.replies = fuzzEnv.terminal.taken().size();
  QZ_FUZZ_CHECK(outcome.replies <= replies.size());
  // The replies taken must be the first ones given, in the same order, with none skipped or
  // changed.
  for (std::size_t i = 0; i < outcome.replies; ++i) QZ_FUZZ_CHECK(fuzzEnv.terminal.taken()[i] == replies[i]);
  return outcome;
}

// The replies as a queue, for the expected outcomes.
class Replies {
 public:
  // Only a reference is kept, so the lines must outlive this object.
  explicit Replies(const std::vector<std::string>& lines) : lines_(lines) {}
  std::optional<ItemReply> next() {
    // At the end the count stays at the number of lines, however often next() is called; pastEnd
    // relies on this for its reply count.
    if (taken_ == lines_.size()) return std::nullopt;
    return qz::parseItem(lines_[taken_++]);
  }
  std::size_t taken() const { return taken_; }

 private:
  const std::vector<std::string>& lines_;
  std::size_t taken_ = 0;
};

Outcome pastEnd(const Replies& replies) {
  Outcome o;
  o.inputPastEnd = true;
  o.replies = replies.taken();
  return o;
}

Outcome startedAfter(const Replies& replies, std::string program) {
  Outcome o;
  o.started = std::move(program);
  o.replies = replies.taken();
  return o;
}

Outcome endedAfter(const Replies& replies, int status) {
  Outcome o;
  o.status = status;
  o.replies = replies.taken();
  return o;
}

// A closing question: the first reply that is not refused answers it.
std::optional<ItemReply> closingAnswer(Replies& replies) {
  for (;;) {
    auto item = replies.next();
    // An empty reply is an answer too, since only Refused asks again; no value means that the
    // replies ran out first.
    if (!item || item->status != ReplyStatus::Refused) return item;
  }
}

Outcome expectedLauncher(const std::vector<std::string>& lines) {
  Replies replies(lines);
  for (;;) {
    const auto item = replies.next();
    if (!item) return pastEnd(replies);
    const auto option = qz::parseRoundedInt16(*item);
    // A reply that gives no valid number asks again; a valid number without a program ends the run
    // normally.
    if (option.status != NumberStatus::Ok) continue;
    if (const auto program = qz::menuProgram(option.value)) {
      return startedAfter(replies, std::string(*program));
    }
    return endedAfter(replies, qz::kExitNormal);
  }
}

Outcome expectedIndex(const std::vector<std::string>& lines) {
  Replies replies(lines);
  const auto answer = closingAnswer(replies);
  if (!answer) return pastEnd(replies);
  // Only the first character counts, and the test for empty must come first because front() needs
  // a character. An empty answer therefore ends the run normally.
  if (!answer->text.empty() && (answer->text.front() == 'N' || answer->text.front() == 'n')) {
    return startedAfter(replies, "OBRANDO.EXE");
  }
  return endedAfter(replies, qz::kExitNormal);
}

// Choices 1 to 3 name files that pass the check, choice 4 one that fails it.
Outcome expectedChoice(const std::vector<std::string>& lines) {
  Replies replies(lines);
  int choice = 0;  // an empty reply keeps the choice before it
  for (;;) {
    const auto item = replies.next();
    if (!item) return pastEnd(replies);
    if (item->status != ReplyStatus::Empty) {
      const auto number = qz::parseFlooredInt16(*item);
      // An invalid number leaves the earlier choice as it was and skips the range test below.
      if (number.status != NumberStatus::Ok) continue;
      choice = number.value;
    }
    // A choice in range leaves the loop at once, so the one an empty reply keeps is always out of
    // range: after "7", an empty reply leaves 7 and asks again.
    if (choice >= 1 && choice <= 5) break;
  }
  if (choice == 5) return startedAfter(replies, "TRELVIK2.EXE");
  // Choices 4 and 5 return before the closing question, so they take no further reply.
  if (choice == 4) return endedAfter(replies, qz::kExitAlert);
  const auto answer = closingAnswer(replies);
  if (!answer) return pastEnd(replies);
  if (!answer->text.empty() && (answer->text.front() == 'Y' || answer->text.front() == 'y')) {
    return startedAfter(replies, "TRELVIK1.EXE");
  }
  return startedAfter(replies, "OBRANDO.EXE");
}

Outcome expectedSelf(const std::vector<std::string>& lines) {
  Replies replies(lines);
  // Whatever the answer says, the same program follows; only refused replies and running out of
  // replies make a difference.
  if (!closingAnswer(replies)) return pastEnd(replies);
  return startedAfter(replies, "OBRANDO.EXE");
}

// Three records of a delivered file, the last one short.
std::vector<std::uint8_t> fileBytes(std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(300);
  // The cast wraps modulo 256: with seed 1, byte 37 is 1 + 259 = 260, stored as 4. Another seed
  // gives other contents.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

qz::ExpectedSums sumsOf(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> records(bytes);
  // Rounds the length up to whole records and fills the short last one with zeros before summing;
  // with records of 128 bytes, 300 bytes would become 384.
  records.resize((bytes.size() + qz::kCheckRecordSize - 1) / qz::kCheckRecordSize *
                 qz::kCheckRecordSize);
  qz::CheckSums sums;
  qz::addRecords(sums, records);
  return {name, sums.sum1, sums.sum2};
}

void addDeliveredFiles(qz::fuzz::FuzzEnv& fuzzEnv) {
  std::uint8_t seed = 1;
  for (const std::string_view name : qz::kChosenFiles) {
    fuzzEnv.files.records["/suite/" + qz::executableName(name)].bytes = fileBytes(seed++);
  }
  fuzzEnv.files.records["/suite/TRELVIK1"].bytes = fileBytes(seed);
}

// Needs addDeliveredFiles to have run, because at() throws for a name that is not there. The sums
// come from the same bytes the verifier will read.
std::array<qz::ExpectedSums, 4> choiceSums(const qz::fuzz::FuzzEnv& fuzzEnv) {
  std::array<qz::ExpectedSums, 4> expected{};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string_view name = qz::kChosenFiles[i];
    expected[i] = sumsOf(name, fuzzEnv.files.records.at("/suite/" + qz::executableName(name)).bytes);
  }
  // Index 3 is choice 4. Changing the expected sum and leaving the file alone is what makes that
  // check fail, as expectedChoice assumes.
  expected[3].sum1 += 1;  // KVELTAR2.153 "altered"
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines = qz::fuzz::replyLines(data, size);
  // The cast to unsigned keeps the remainder in 0..3 where char is signed; 'B' (66) picks program
  // 2. Without a first byte it is program 0.
  const int program = lines.empty() || lines.front().empty()
                          ? 0
                          : static_cast<unsigned char>(lines.front().front()) % 4;
  // The whole first line goes, not just its first byte, and it must go before the terminal gets
  // its replies.
  if (!lines.empty()) lines.erase(lines.begin());

  // The environment takes its own copy of the lines, so the same list still serves for the
  // expected outcome.
  qz::fuzz::FuzzEnv fuzzEnv(lines);
  addDeliveredFiles(fuzzEnv);
  Outcome outcome;
  Outcome expected;
  switch (program) {
    case 0:
      outcome = runProgram(lines, fuzzEnv, [](qz::Env& env) { return qz::runLauncher(env); });
      expected = expectedLauncher(lines);
      // Checked only when the launcher returned a status; a started program or the end of the
      // replies leaves the transcript unchecked.
      if (outcome.status) QZ_FUZZ_CHECK(fuzzEnv.terminal.transcript().ends_with("{CLS}"));
      break;
    case 1:
      outcome = runProgram(lines, fuzzEnv, [](qz::Env& env) { return qz::runDocumentationIndex(env); });
      expected = expectedIndex(lines);
      break;
    case 2: {
      const auto sums = choiceSums(fuzzEnv);
      // The sums are captured by reference and live in this case's block, which lasts until the
      // run is over.
      outcome = runProgram(lines, fuzzEnv, [&](qz::Env& env) { return qz::runChoiceVerifier(env, sums); });
      expected = expectedChoice(lines);
      break;
    }
    default: {
      const auto sums = sumsOf("TRELVIK1.EXE", fuzzEnv.files.records.at("/suite/TRELVIK1").bytes);
      outcome = runProgram(lines, fuzzEnv, [&](qz::Env& env) { return qz::runSelfVerifier(env, sums); });
      expected = expectedSelf(lines);
      break;
    }
  }
  // Both outcomes are printed before the abort, with -1 for a missing status and an empty name
  // where no program was started.
  if (!(outcome == expected)) {
    std::fprintf(stderr, "program %d: started '%s' status %d past end %d after %zu replies;"
                 " expected '%s' status %d past end %d after %zu\n", program,
                 outcome.started.value_or("").c_str(), outcome.status.value_or(-1),
                 outcome.inputPastEnd, outcome.replies, expected.started.value_or("").c_str(),
                 expected.status.value_or(-1), expected.inputPastEnd, expected.replies);
    std::abort();
  }
  return 0;
}
