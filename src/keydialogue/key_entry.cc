/*
 * Fills the run's key set from typed numbers, from passwords or from a key file, and shows it or
 * writes it back to a file. keyEntryDialogue asks for the key type and level and then picks the
 * entry method: the LOW ones are called back from lowDerivation, the HIGH ones put their seeds
 * into the key set themselves. Passwords are gathered in the shared KeyMaterial and cleared there
 * once their seeds are derived. Loading and saving note file identities in runFiles, which a later
 * save consults before it writes.
 */
#include "keydialogue/key_entry.h"

#include <cmath>

#include "console/numeric_text.h"
#include "keydialogue/key_file.h"
#include "keys/derivation.h"
#include "keys/generator.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/colours.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"
#include "run/visible_text.h"

namespace qz {

namespace {

std::string num(std::int64_t v) { return numericText(v); }

// The rulers are 60 columns wide. kRuler2 carries the tens for characters 1 to 60 and kRuler4
// those for 61 to 120, above the same two lower rows. The indent is nine blanks, the width of the
// prompt "Password:".
constexpr std::string_view kRuler1 = "123456789012345678901234567890123456789012345678901234567890";
constexpr std::string_view kRuler2 = "         1         2         3         4         5         6";
constexpr std::string_view kRuler3 = ".........+.........+.........+.........+.........+.........+";
constexpr std::string_view kRuler4 = "         7         8         9        10        11        12";
constexpr std::string_view kRulerIndent = "         ";

constexpr double kLargestTypedSeed = 2147483646.0;
// Below 2^24, so a float holds this limit exactly and the comparison in numberEntry is not
// rounded.
constexpr float kLargestNumber = 9999999.0f;

}  // namespace

// A secret field added to KeyMaterial needs its own line here.
void KeyMaterial::wipe() {
  secureZero(scaled);
  secureZero(number);
  secureZero(fractionalSeed);
  secureZero(keys);
  secureZero(passwordSum);
  secureZero(password);
}

// `typed` is taken by value so that this method owns the copy it clears at the end. Replacing the
// old password relies on secureZero leaving a string empty, as the line building in keyDisplay
// does too.
void KeyEntry::takePassword(std::string typed, bool append) {
  // Room for two lines, so that the text is never copied on growing.
  m_.password.reserve(2 * kMaxLine);
  if (!append) secureZero(m_.password);
  m_.password.append(typed);
  secureZero(typed);
}

void KeyEntry::rangeErrorLine(std::string_view message) {
  d_.colourIfInstalled(colour::kBlink + colour::kRed, colour::kBlack, colour::kBlack);
  d_.printLine(message);
  d_.colourIfInstalled(colour::kBrightWhite, colour::kBlue, colour::kBrightBlue);
}

void KeyEntry::keyEntryDialogue() {
  d_.titleScreen();
  for (int c = colour::kBrightGreen; c <= colour::kBrightWhite; ++c) {
    d_.colourIfInstalled(c, kNormalBackground, kNormalBorder);
    d_.printLine(texts_.startLine);
  }
  d_.normalColours();
  d_.emptyLines(texts_.emptyLinesAfterStart);

  d_.printLine(" Enter the type of KEY desired");
  const auto offer = [this](std::string_view text, std::string_view letter) {
    d_.print(text);
    d_.colourIfInstalled(colour::kBrightMagenta, colour::kBlack, colour::kBlack);
    d_.print(letter);
    d_.normalColours();
    d_.printLine();
  };
  offer("    Numeric; Number Only key ", "N");
  offer("    Alphabetic; alphanumeric ", "A");
  // True stands for the first letter offered, here N and below H.
  const bool numeric = d_.twoChoice('N', 'A');

  d_.titleScreen();
  if (texts_.emptyLineBeforeLevels) d_.printLine();
  d_.printLine(" There are two(2) levels of Security HIGH and LOW");
  d_.print(numeric ? " Enter H for HIGH or L for LOW" : " Enter H for HIGH or L for LOW ");
  const bool high = d_.twoChoice('H', 'L');

  // This path returns without keyDisplay; the other three end with it.
  if (numeric && high) {
    highNumericEntry();
    return;
  }
  if (!numeric && high) {
    d_.titleScreen();
    d_.printLine(" You must enter 3 long PASSWORDS of alphanumeric data");
    highPasswordEntry(PasswordGroup::A);
    highPasswordEntry(PasswordGroup::B);
    highPasswordEntry(PasswordGroup::C);
    keyDisplay();
    return;
  }
  d_.printLine(" LOW Level of Security Selected");
  d_.printLine();
  d_.printLine(numeric ? " You must now enter SEVEN (7) KEY numbers as indicated:"
                       : " You must now enter SEVEN (7) key Alphanumerics as indicated:");
  d_.printLine();
  // lowDerivation gets a callback instead of a list of values: each call asks question k and
  // returns the float it yields, a scaled number or a password's seed.
  lowDerivation(m_.keys, m_.fractionalSeed, [this, numeric](int k) {
    return numeric ? numberEntry(k) : lowPasswordEntry(k);
  });
  keyDisplay();
}

void KeyEntry::highNumericEntry() {
  KeySet& keys = m_.keys;
  d_.printLine();
  d_.printLine(" You have Selected HIGH security");
  d_.printLine();
  d_.printLine(" You must enter " + num(keys.seedCount()) + " key numbers between 1 and 2,147,483,646");

  const std::string_view rangeError = " ERROR: Number RANGE must be 1 to 2,147,483,646";
  double value = 0;
  for (;;) {
    d_.numberInput(texts_.highAPrompt, value);
    // The fraction is cut before the range test, so 0.5 becomes 0 and is refused, while
    // 2147483646.9 becomes 2147483646 and passes. The cast to an integer comes after the test and
    // so is always in range.
    const double whole = std::trunc(value);
    if (whole >= 1 && whole <= kLargestTypedSeed) {
      keys.a = static_cast<std::uint64_t>(whole);
      break;
    }
    rangeErrorLine(rangeError);
  }
  d_.printLine();

  // Seeds are numbered from 1, in the arrays as in the prompts, so this takes the start of the
  // array and leaves element 0 alone. highPasswordEntry passes the address of element 1 instead.
  const auto group = [&](std::string_view label, std::uint64_t* seeds, int count) {
    for (int j = 1; j <= count; ++j) {
      double v = 0;
      for (;;) {
        d_.print(std::string(label) + num(j) + ") ");
        d_.numberInput("", v);
        const double whole = std::trunc(v);
        if (whole >= 1 && whole <= kLargestTypedSeed) {
          seeds[j] = static_cast<std::uint64_t>(whole);
          break;
        }
        rangeErrorLine(rangeError);
      }
      secureZero(v);
    }
  };
  group(" B(", keys.b.data(), keys.nB);
  d_.titleScreen();
  group(" C(", keys.c.data(), keys.nC);
  secureZero(value);
}

// Unlike the HIGH entry, this keeps fractions: 1.5 would pass and 0.5 is refused. The number and
// its scaled value stay in the key material until wipe.
float KeyEntry::numberEntry(int k) {
  for (;;) {
    d_.startLine();
    d_.print("[" + num(k) + "] ");
    d_.numberInput("Enter a NUMBER between 1 and 9,999,999 ", m_.number);
    if (m_.number >= 1 && m_.number <= kLargestNumber) break;
    rangeErrorLine(" ERROR: Number RANGE must be 1 to 9,999,999");
  }
  m_.scaled = scaleToUnit(m_.number);
  return m_.scaled;
}

// A password that is too short stays only until the next one replaces it. The accepted one is
// cleared before returning, but passwordSum keeps what lowPasswordSeed left in it.
float KeyEntry::lowPasswordEntry(int k) {
  for (;;) {
    d_.startLine();
    d_.print("[" + num(k) + "] Enter Password: ");
    takePassword(d_.secretLineInput(""));
    if (m_.password.size() >= 6) break;
    d_.printLine(texts_.lowPasswordTooShort);
  }
  const float seed = lowPasswordSeed(m_.password, k, m_.passwordSum);
  secureZero(m_.password);
  return seed;
}

void KeyEntry::highPasswordEntry(PasswordGroup group) {
  KeySet& keys = m_.keys;
  std::string_view letter;
  int groupSize = 0;
  std::uint64_t* seeds = nullptr;
  switch (group) {
    case PasswordGroup::A:
      letter = "A";
      groupSize = 1;
      seeds = &keys.a;
      break;
    case PasswordGroup::B:
      letter = "B";
      groupSize = keys.nB;
      // Skips the unused element 0, so that highPasswordSeeds can count from the first real seed
      // for B and C just as for the single seed A.
      seeds = keys.b.data() + 1;
      break;
    case PasswordGroup::C:
      letter = "C";
      groupSize = keys.nC;
      seeds = keys.c.data() + 1;
      break;
  }
  // Six characters for each seed. A group of 16 needs 96, asked for as a line of 60 and a line of
  // 36.
  const int minimum = 6 * groupSize;
  const auto rulers = [&](std::string_view numbers, int width) {
    const auto w = static_cast<std::size_t>(width);
    d_.emptyLines(texts_.emptyLinesBeforeRulers);
    d_.printLine(std::string(kRulerIndent) + std::string(numbers.substr(0, w)));
    d_.printLine(std::string(kRulerIndent) + std::string(kRuler1.substr(0, w)));
    d_.printLine(std::string(kRulerIndent) + std::string(kRuler3.substr(0, w)));
  };

  for (;;) {
    int first = minimum;
    int second = 0;
    // A password of two lines starts on a screen of its own.
    if (minimum > 60) {
      first = 60;
      second = minimum - 60;
      d_.titleScreen();
    }
    d_.printLine(" (" + std::string(letter) + ") Enter Password of at least (MIN) " + num(minimum) +
                 " Chars");
    rulers(kRuler2, first);
    takePassword(d_.secretLineInput("Password:"));
    d_.printLine();
    if (second != 0) {
      rulers(kRuler4, second);
      takePassword(d_.secretLineInput("Password:"), true);
    }
    // Only the total counts, not the split the rulers suggest: with a minimum of 96, lines of 50
    // and 46 characters pass. After a failure both lines are asked for again, and the first
    // replaces all that was typed before.
    if (m_.password.size() >= static_cast<std::size_t>(minimum)) break;
    d_.printLine("   *** Password TOO SHORT reenter ");
  }

  highPasswordSeeds(m_.password, groupSize, seeds);
  secureZero(m_.password);
}

void KeyEntry::loadKeyFile() {
  std::string name;
  d_.itemInput(texts_.loadPrompt, name);
  loadKeyFile(name);
  d_.printLine("*** Loaded " + num(m_.keys.seedCount()) + " Keys from " + visibleName(name) + " Successfully");
  d_.pause();
}

void KeyEntry::loadKeyFile(const std::string& name) {
  auto file = d_.openTextInput(name);
  // What a refused file concerns. Keys typed at CON: are the keyboard's,
  // whose end is the end of input, as at any question.
  const auto concern = [&](const char* reason) {
    return name == kConsoleName ? std::nullopt : std::optional<Concern>(Concern{name, reason});
  };
  // parseKeyFile changes the key set only when it returns Loaded, so after any other status the
  // earlier keys still stand. Each of those cases throws, and the caller's success message is
  // never reached.
  switch (parseKeyFile(*file, texts_, m_.keys)) {
    case KeyFileStatus::Loaded:
      break;
    case KeyFileStatus::InputPastEnd:
      throw ErrorStop(msg::kInputPastEnd, "the file ends before its last key").about(name);
    case KeyFileStatus::BadKeyFile:
      d_.printLine(texts_.badKeyFile);
      throw ProgramEnd(kExitError, concern("not a key file"));
    case KeyFileStatus::ReadingError:
      d_.printLine(texts_.readingError);
      throw ProgramEnd(kExitError, concern("the file ends at its last key, without the closing line"));
  }
  // Remembered for replacesLoadedKeys, which compares a save's target with it.
  runFiles.loadedKeys = file->id();
  file->close();
}

void KeyEntry::saveKeyFile() {
  FileSystem& files = d_.env().files;
  std::string name;
  for (;;) {
    d_.itemInput(texts_.savePrompt, name);
    if (!runFiles.refuses(files, name, Guarded::DataFiles)) break;
    d_.printLine(kRunFileRefused);
  }
  // Rolling a key file forward is meant, but the keys it held are needed
  // again for this run's files.
  if (replacesLoadedKeys(name)) {
    // A warning without a question: the save below goes ahead. It has to come before that save,
    // while the old file is still there.
    d_.printLine(" *** WARNING: this replaces the key file that this run started from;");
    d_.printLine("     files enciphered or deciphered in this run need those keys again.");
  }
  saveKeyFile(name);
  confirmSaved(name);
  d_.pause();
}

void KeyEntry::confirmSaved(const std::string& name) {
  d_.printLine("*** Saved " + num(m_.keys.seedCount()) + " Keys to " + visibleName(name) + " Successfully");
}

bool KeyEntry::replacesLoadedKeys(const std::string& name) {
  if (name == kPrinterName) return false;
  const auto target = d_.env().files.identify(name);
  // Identities are compared, not names. The first test keeps a name that identifies no file from
  // matching a loadedKeys that is itself empty.
  return target && target == runFiles.loadedKeys;
}

void KeyEntry::saveKeyFile(const std::string& name) {
  FileSystem& files = d_.env().files;
  auto file = d_.openTextOutput(name, Permissions::OwnerOnly);
  auto lines = keyFileLines(m_.keys, texts_, d_.env().clock.now());
  // By reference, so that the line cleared after writing is the one in the vector and not a copy.
  for (auto& line : lines) {
    file->writeLine(line);
    secureZero(line);
  }
  // Closed before the confirmation, so that a write error is never reported
  // as a successful save.
  file->close();
  // Identified only now, when the file is sure to have been created; the printer is not a file to
  // remember.
  if (name != kPrinterName) runFiles.savedKeys = files.identify(name);
}

void KeyEntry::keyDisplay() {
  const KeySet& keys = m_.keys;
  d_.titleScreen();
  d_.printLine("The following Numeric Keys/Seeds were generated:");
  d_.emptyLines(2);
  d_.printLine("     ( A ) :    " + num(static_cast<std::int64_t>(keys.a)));
  d_.printLine();

  constexpr std::size_t kWidth = 80;
  constexpr std::size_t kField = 16;
  // Label and fields are 16 characters each, so the first line holds the label and four seeds and
  // later lines five. Sixteen seeds come out as 4, 5, 5 and 2.
  const auto group = [&](std::string_view label, const std::uint64_t* seeds, int count) {
    std::string line(label);
    for (int j = 1; j <= count; ++j) {
      std::string field = " " + std::to_string(seeds[j]);
      field.resize(kField, ' ');
      if (line.size() + kField > kWidth) {
        d_.printLine(line);
        secureZero(line);
      }
      line += field;
      secureZero(field);
    }
    // The loop prints a line only when another field would overflow it, so the last line, even a
    // full one, is still waiting here.
    d_.printLine(line);
    secureZero(line);
    d_.printLine();
  };
  group("     ( B ) :    ", keys.b.data(), keys.nB);
  group("     ( C ) :    ", keys.c.data(), keys.nC);
  d_.printLine(" --- To Print this screen depress 'Shift PrtSc' ---");
  d_.pause();
}

}  // namespace qz
