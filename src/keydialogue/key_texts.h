#pragma once
// The texts of key management that differ between the text program and the
// binary program. Each program holds its own (its program_texts.h).

#include <string_view>

namespace qz {

struct KeyTexts {
  // Key entry dialogue.
  std::string_view startLine;        // printed six times in the start colours
  int emptyLinesAfterStart;
  bool emptyLineBeforeLevels;        // between the title screen and the level text
  std::string_view highAPrompt;      // prompt of A in the HIGH numeric entry
  // Passwords.
  std::string_view lowPasswordTooShort;
  int emptyLinesBeforeRulers;
  // Key files.
  std::string_view loadPrompt;
  std::string_view saveQuestion;      // at the end of the run, before the save
  std::string_view savePrompt;
  std::string_view fileHeader;
  std::string_view trailerStart;     // followed by date, blank, time
  std::string_view trailerEnd;       // after the time (may be empty)
  std::string_view badKeyFile;
  std::string_view readingError;
  bool formatCheckedBeforeA;
};

}  // namespace qz
