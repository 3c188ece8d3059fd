// The reply rules and the two-choice question. Every line of the input is
// parsed as an item and as each kind of number; then the lines after the
// first are the replies to two-choice questions, asked until the replies run
// out. The first byte of the first line picks the two letters.
#include <array>
#include <cmath>
#include <cstdlib>

#include "console/dialogue.h"
#include "console/reply.h"
#include "fuzz_support.h"
#include "textcipher/program_texts.h"

namespace {

using qz::ItemReply;
using qz::NumberStatus;
using qz::ReplyStatus;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number syntax, checked on its own: sign, digits with an optional point
// (at least one digit), then optionally E or D, a sign and digits.
bool isNumberText(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && std::string_view("EeDd").find(t[i]) != std::string_view::npos) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

void checkItem(std::string_view line, const ItemReply& item) {
  QZ_FUZZ_CHECK((item.status == ReplyStatus::Empty) == line.empty());
  if (item.status != ReplyStatus::Item) {
    QZ_FUZZ_CHECK(item.text.empty() && !item.quoted);
    return;
  }
  std::string_view rest = line;
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  if (item.quoted) {
    QZ_FUZZ_CHECK(!rest.empty() && rest.front() == '"');
    QZ_FUZZ_CHECK(item.text.find('"') == std::string::npos);
    QZ_FUZZ_CHECK(rest.substr(1, item.text.size()) == item.text);
    const std::string_view after = rest.substr(1 + item.text.size());
    // Either the quote never closes, or only blanks follow the closing one.
    QZ_FUZZ_CHECK(after.empty() ||
                  (after.front() == '"' &&
                   after.find_first_not_of(" \t", 1) == std::string_view::npos));
  } else {
    QZ_FUZZ_CHECK(rest.empty() || rest.front() != '"');
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    QZ_FUZZ_CHECK(item.text == rest);
    QZ_FUZZ_CHECK(item.text.find(',') == std::string::npos);
  }
}

void checkRefusedLine(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    QZ_FUZZ_CHECK(close != std::string_view::npos &&
                  rest.find_first_not_of(" \t", close + 1) != std::string_view::npos);
  } else {
    QZ_FUZZ_CHECK(rest.find(',') != std::string_view::npos);
  }
}

void checkNumbers(const ItemReply& item) {
  const auto single = qz::parseSingle(item);
  const auto real = qz::parseDouble(item);
  const auto rounded = qz::parseRoundedInt16(item);
  const auto floored = qz::parseFlooredInt16(item);

  const bool number = item.status == ReplyStatus::Empty ||
                      (item.status == ReplyStatus::Item && !item.quoted &&
                       (item.text.empty() || isNumberText(item.text)));
  QZ_FUZZ_CHECK((real.status != NumberStatus::NotANumber) == number);
  QZ_FUZZ_CHECK((single.status != NumberStatus::NotANumber) == number);
  QZ_FUZZ_CHECK((rounded.status != NumberStatus::NotANumber) == number);
  QZ_FUZZ_CHECK((floored.status != NumberStatus::NotANumber) == number);
  if (!number) return;

  if (item.text.empty()) {
    QZ_FUZZ_CHECK(real.status == NumberStatus::Ok && real.value == 0.0);
    QZ_FUZZ_CHECK(single.status == NumberStatus::Ok && single.value == 0.0f);
    QZ_FUZZ_CHECK(rounded.status == NumberStatus::Ok && rounded.value == 0);
    QZ_FUZZ_CHECK(floored.status == NumberStatus::Ok && floored.value == 0);
    return;
  }
  // A single overflows whenever the double does; a value is always finite.
  if (real.status == NumberStatus::Overflow) {
    QZ_FUZZ_CHECK(single.status == NumberStatus::Overflow);
    QZ_FUZZ_CHECK(rounded.status == NumberStatus::Overflow);
    QZ_FUZZ_CHECK(floored.status == NumberStatus::Overflow);
    return;
  }
  QZ_FUZZ_CHECK(std::isfinite(real.value));
  if (single.status == NumberStatus::Ok) {
    QZ_FUZZ_CHECK(std::isfinite(single.value));
    // The single is the double's value to within the single's precision.
    const double d = real.value;
    const double s = single.value;
    QZ_FUZZ_CHECK(std::fabs(s - d) <= std::fabs(d) * 1.2e-7 || std::fabs(d) < 1.2e-38);
  } else {
    QZ_FUZZ_CHECK(std::fabs(real.value) > 3.4e38);
  }
  const double r = std::round(real.value);
  if (rounded.status == NumberStatus::Ok) {
    QZ_FUZZ_CHECK(rounded.value == r);
    QZ_FUZZ_CHECK(std::fabs(real.value - rounded.value) <= 0.5);
  } else {
    QZ_FUZZ_CHECK(r < -32768.0 || r > 32767.0);
  }
  const double f = std::floor(real.value);
  if (floored.status == NumberStatus::Ok) {
    QZ_FUZZ_CHECK(floored.value == f);
    QZ_FUZZ_CHECK(floored.value <= real.value && real.value < floored.value + 1.0);
  } else {
    QZ_FUZZ_CHECK(f < -32768.0 || f > 32767.0);
  }
}

// The letter pairs the programs ask for; a blank first letter stands for Enter.
constexpr std::array<std::pair<char, char>, 6> kPairs = {
    {{'Y', 'N'}, {'E', 'D'}, {'N', 'A'}, {'H', 'L'}, {'B', 'C'}, {' ', 'N'}}};

// What the reply that ended a two-choice question must have been.
void checkAnswer(std::string_view reply, char first, char second, bool answer) {
  const ItemReply item = qz::parseItem(reply);
  QZ_FUZZ_CHECK(item.status != ReplyStatus::Refused);
  const auto is = [](char c, char letter) {
    return c == letter || (letter >= 'A' && letter <= 'Z' && c == letter + 32);
  };
  if (item.status == ReplyStatus::Empty || item.text.empty()) {
    QZ_FUZZ_CHECK(first == ' ' && answer);
    return;
  }
  const char c = item.text.front();
  if (answer) {
    QZ_FUZZ_CHECK(is(c, first));
  } else {
    QZ_FUZZ_CHECK(is(c, second));
  }
}

void twoChoiceRun(const std::vector<std::string>& lines) {
  const std::string_view selector = lines.empty() ? std::string_view() : lines.front();
  const auto [first, second] =
      kPairs[selector.empty() ? 0 : static_cast<unsigned char>(selector.front()) % kPairs.size()];
  std::vector<std::string> replies;
  if (lines.size() > 1) replies.assign(lines.begin() + 1, lines.end());

  qz::fuzz::FuzzEnv fuzzEnv(replies);
  qz::Dialogue dialogue(fuzzEnv.env, qz::kTextDialogue);
  std::size_t before = 0;
  try {
    for (;;) {
      const bool answer = dialogue.twoChoice(first, second);
      const auto& taken = fuzzEnv.terminal.taken();
      // Each question takes a reply; only the last one it took answered it.
      QZ_FUZZ_CHECK(taken.size() > before);
      checkAnswer(taken.back(), first, second, answer);
      before = taken.size();
    }
  } catch (const qz::ErrorStop& stop) {
    qz::fuzz::checkInputPastEnd(stop, fuzzEnv.terminal);
  }
  QZ_FUZZ_CHECK(fuzzEnv.terminal.taken().size() == replies.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = qz::fuzz::replyLines(data, size);
  for (const std::string& line : lines) {
    const ItemReply item = qz::parseItem(line);
    checkItem(line, item);
    if (item.status == ReplyStatus::Refused) checkRefusedLine(line);
    checkNumbers(item);
  }
  // The whole input as one reply, line ends and all.
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const ItemReply item = qz::parseItem(whole);
  checkItem(whole, item);
  checkNumbers(item);

  twoChoiceRun(lines);
  return 0;
}
