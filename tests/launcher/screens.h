/*
 * Supplies the expected text in pieces that tests join with the echoed replies to form a full
 * transcript. Fixed text is held in inline constants, and text that depends on a folder, file name
 * or byte count comes from functions. Prompts end without a line end, since the caller adds the
 * reply and its "\n"; the other pieces end in complete lines, except the erase report, which
 * closes with a prompt.
 */
#pragma once
// The screens of the launcher, the documentation index and the secure erase,
// written out as the user sees them, for the tests of all three.

#include <string>

namespace qz::testing {

// Pads with blanks to 63 characters before the line end. The text must not be longer: the unsigned
// subtraction would wrap to a huge count and the string constructor would throw.
inline std::string menuLine(const std::string& text) { return text + std::string(63 - text.size(), ' ') + "\n"; }

inline std::string menuScreen() {
  const std::string blank = menuLine("");
  // Nineteen padded lines, then a twentieth holding a single blank, which is deliberately not
  // passed through menuLine. Menu.EveryLineIsSixtyThreeCharacters relies on this split.
  return menuLine("  -------> QZ Security by Encipherment <-------") + blank + blank +
         menuLine("  Options:       IBM PC-DOS  8 0 8 8  Version") + blank +
         menuLine("   (1) SuperEncipherment of Binary FILES resulting in") +
         menuLine("       binary FILES. This data will contain non-printable") +
         menuLine("       characters. Read files as Sectors. No Console input.") + blank +
         menuLine("   (2) SuperEncipherment of Printable data input from files") +
         menuLine("       or Console. The output is always printable and is") +
         menuLine("       line-oriented; using carriage returns <CR>. The") +
         menuLine("       output may go to the printer, a file, or the console.") + blank +
         menuLine("   (3) Documentation/Help screen") +
         menuLine("   (4) Securely Delete & Erase a file; and its data") +
         menuLine("   (5) Verify Security Integrity; Tamper proof checking") + blank +
         menuLine("   (9) - - - EXIT / STOP / END of Menu") + " \n";
}

inline const std::string kMenuPrompt = " Enter Which Option NUMBER ====> ? ";
inline const std::string kRedo = "?Redo from start\n";

// Unlike the menu, these lines are not padded, and the empty-looking ones hold one blank. There is
// no clear-screen mark here; a test adds what comes before it.
inline const std::string kIndexScreen =
    "   * * *  D O C U M E N T A T I O N  * * *\n"
    " \n"
    "       (1) for KVELTAR1:\n"
    " \n"
    "           KVELTAR1.DOC\n"
    "           TALVIN11.DOC, TALVIN12.DOC, TALVIN13.DOC, ....etc.\n"
    " \n"
    "       (2) for KVELTAR2:\n"
    " \n"
    "           KVELTAR2.DOC\n"
    "           TALVIN21.DOC, TALVIN22.DOC, TALVIN23.DOC, ....etc.\n"
    " \n"
    "       To display Documentation type one of the following in DOS:\n"
    " \n"
    "           A> COPY TALVIN11.DOC LPT1:     TYPE TALVIN11.DOC\n"
    "           A> COPY PLOVANTE.DOC LPT1:     TYPE PLOVANTE.DOC\n"
    " \n"
    "       To begin Execution of KVELTAR programs type in DOS:\n"
    " \n"
    "           A> OBRANDO   (or)  A> KVELTAR2   (or)  A> KVELTAR1\n"
    " \n";
// What the index shows after its fixed lines: the folder that really holds
// the documentation files, and how to read one of them here.
inline std::string indexFolder(const std::string& typedPath, const std::string& folder) {
  // The path to type is passed apart from the folder, so the two may be written differently.
  return "       On this system the documentation files are in the folder\n"
         "           " + folder + "\n"
         "       To read one of them, type for example:\n"
         "           less " + typedPath + "\n"
         " \n";
}
inline std::string indexFolder(const std::string& folder) {
  // For the folder "/s" the example line reads "less /s/TALVIN11.DOC"; the folder is used as
  // given, without a closing slash.
  return indexFolder(folder + "/TALVIN11.DOC", folder);
}
inline const std::string kIndexQuestion = "Wish to EXIT and not return to main MENU (Y or N): ? ";

inline const std::string kEraseTitle =
    " SKALMOR:    Zero out and Delete/Erase files\n"
    " \n"
    " \n"
    " \n";
inline const std::string kErasePrompt = "Enter File to be Erased/Deleted ? ";
inline const std::string kPausePrompt = " <PAUSE> Press ENTER to Continue ? ";

// What the erase shows from its report to its pause, replies echoed.
inline std::string eraseReport(const std::string& digits, const std::string& name) {
  // The count is passed as text and shown unchanged: the whole-program test expects "128" for a
  // file of 19 bytes. The pause prompt comes last, so the caller adds the "\n" of the ENTER that
  // answers it.
  return " Erased  " + digits + "  bytes of file: " + name + "\n" + " File " + name +
         " Zeroed and Deleted /Erased\n" + " \n" + " \n" + kPausePrompt;
}

}  // namespace qz::testing
