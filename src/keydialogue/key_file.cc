#include "keydialogue/key_file.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/numeric_text.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

std::vector<std::string> keyFileLines(const KeySet& keys, const KeyTexts& texts,
                                      const DateTime& now) {
  std::vector<std::string> lines;
  lines.emplace_back(texts.fileHeader);
  lines.push_back("1," + std::to_string(keys.nB) + "," + std::to_string(keys.nC));
  const auto seed = [](std::uint64_t v) { return numericText(static_cast<std::int64_t>(v)); };
  lines.push_back(seed(keys.a));
  for (int j = 1; j <= keys.nB; ++j) lines.push_back(seed(keys.b[j]));
  for (int j = 1; j <= keys.nC; ++j) lines.push_back(seed(keys.c[j]));
  lines.push_back(std::string(texts.trailerStart) + now.date() + " " + now.time() +
                  std::string(texts.trailerEnd));
  return lines;
}

namespace {

// Seeds of up to 16 digits are held exactly; a 17th digit makes the file bad.
constexpr std::uint64_t kLargestSeed = 9'999'999'999'999'999;

struct Whole {
  bool negative = false;
  std::uint64_t magnitude = 0;  // the value cut toward zero
  bool tooLarge = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number at the start of text (after blanks): sign, digits, point,
// digits, exponent. Returns the whole part exactly, and how many characters
// the number took (0 when there is none).
std::optional<Whole> leadingNumber(std::string_view text, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  Whole w;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) w.negative = text[i++] == '-';
  std::string digits;
  std::size_t intDigits = 0;
  while (i < text.size() && isDigit(text[i])) {
    digits += text[i++];
    ++intDigits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) digits += text[i++];
  }
  if (digits.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (expNegative) exponent = -exponent;
      i = j;
    }
  }
  if (used != nullptr) *used = i;
  // The whole part is the digits before the shifted point.
  const long point = static_cast<long>(intDigits) + exponent;
  for (long k = 0; k < point; ++k) {
    const bool pastDigits = k >= static_cast<long>(digits.size());
    if (pastDigits && w.magnitude == 0) break;  // zeros shifted stay zero
    const int digit = pastDigits ? 0 : digits[static_cast<std::size_t>(k)] - '0';
    if (w.magnitude > (kLargestSeed - static_cast<std::uint64_t>(digit)) / 10) {
      w.tooLarge = true;
      return w;
    }
    w.magnitude = w.magnitude * 10 + static_cast<std::uint64_t>(digit);
  }
  return w;
}

// The values of a key file after its first line: items separated by commas
// or line ends, blank lines skipped. Lines are read only as items are needed.
class Items {
 public:
  explicit Items(TextInput& file) : file_(file) {}
  ~Items() { secureZero(line_); }

  // The next item, or nullopt when the file has ended.
  std::optional<std::string_view> next() {
    for (;;) {
      if (pos_ > line_.size() || (pos_ == 0 && isBlankLine(line_))) {
        if (file_.atEnd()) return std::nullopt;
        secureZero(line_);
        line_ = file_.readLine();
        pos_ = 0;
        continue;
      }
      const std::string_view line = line_;
      const std::size_t comma = line.find(',', pos_);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      const std::string_view item = line.substr(pos_, end - pos_);
      pos_ = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
      return item;
    }
  }

  // Whether anything follows the last item read.
  bool atEnd() { return pos_ > line_.size() && file_.atEnd(); }

 private:
  static bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
  }

  TextInput& file_;
  std::string line_;
  std::size_t pos_ = 1;  // past the end of the empty line: read one first
};

// Lines held in memory, read as a key file.
class LinesInput final : public TextInput {
 public:
  explicit LinesInput(const std::vector<std::string>& lines) : lines_(lines) {}
  bool atEnd() override { return next_ >= lines_.size(); }
  std::string readLine() override {
    if (atEnd()) throw ErrorStop(msg::kInputPastEnd);
    return lines_[next_++];
  }
  void close() override {}

 private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

enum class Read { Ok, Bad, Ended };

// One value item: a number and nothing else but blanks.
Read readValue(Items& items, Whole& value) {
  const auto item = items.next();
  if (!item) return Read::Ended;
  std::size_t used = 0;
  const auto number = leadingNumber(*item, &used);
  if (!number || number->tooLarge) return Read::Bad;
  if (item->find_first_not_of(" \t", used) != std::string_view::npos) return Read::Bad;
  value = *number;
  return Read::Ok;
}

// A count line value, cut toward zero with its sign.
long signedWhole(const Whole& w) {
  const long m = static_cast<long>(w.magnitude);
  return w.negative ? -m : m;
}

KeyFileStatus readKeys(const std::string& first, Items& items, const KeyTexts& texts,
                       KeySet& loaded) {
  Whole a;

  const auto status = [](Read r) {
    return r == Read::Ended ? KeyFileStatus::InputPastEnd : KeyFileStatus::BadKeyFile;
  };

  if (first.empty() || first[0] != '*') {
    const auto number = leadingNumber(first, nullptr);
    if (number) {
      if (number->tooLarge) return KeyFileStatus::BadKeyFile;
      a = *number;
    }
  } else {
    Whole format, nB, nC;
    for (Whole* w : {&format, &nB, &nC}) {
      if (const Read r = readValue(items, *w); r != Read::Ok) return status(r);
    }
    const bool good = signedWhole(format) == 1 && signedWhole(nB) >= 1 &&
                      signedWhole(nB) <= kCapacityB && signedWhole(nC) >= 1 &&
                      signedWhole(nC) <= kCapacityC;
    if (texts.formatCheckedBeforeA && !good) return KeyFileStatus::BadKeyFile;
    if (const Read r = readValue(items, a); r != Read::Ok) return status(r);
    if (!good) return KeyFileStatus::BadKeyFile;
    loaded.nB = static_cast<int>(signedWhole(nB));
    loaded.nC = static_cast<int>(signedWhole(nC));
  }

  if (a.magnitude == 0) return KeyFileStatus::BadKeyFile;
  loaded.a = a.magnitude;
  Whole v;
  for (int j = 1; j <= loaded.nB; ++j) {
    if (const Read r = readValue(items, v); r != Read::Ok) return status(r);
    loaded.b[j] = v.magnitude;
  }
  for (int j = 1; j <= loaded.nC; ++j) {
    if (const Read r = readValue(items, v); r != Read::Ok) return status(r);
    loaded.c[j] = v.magnitude;
  }
  if (items.atEnd()) return KeyFileStatus::ReadingError;
  return KeyFileStatus::Loaded;
}

}  // namespace

KeyFileStatus parseKeyFile(const std::vector<std::string>& lines, const KeyTexts& texts,
                           KeySet& keys) {
  LinesInput input(lines);
  return parseKeyFile(input, texts, keys);
}

KeyFileStatus parseKeyFile(TextInput& file, const KeyTexts& texts, KeySet& keys) {
  // Before the first read: even the end test reads a file of NULs through.
  if (const auto bytes = file.size(); bytes && *bytes > kLargestKeyFile) {
    return KeyFileStatus::BadKeyFile;
  }
  if (file.atEnd()) return KeyFileStatus::InputPastEnd;
  std::string first = file.readLine();
  KeySet loaded = keys;
  Items items(file);
  const auto status = readKeys(first, items, texts, loaded);
  secureZero(first);
  if (status == KeyFileStatus::Loaded) keys = loaded;
  secureZero(loaded);
  return status;
}

}  // namespace qz
