/*
 * Holds the two fixed sets of key management wording, one for each encipherment program, as
 * constants without logic. Code that takes a KeyTexts can serve either program. The sets differ in
 * more than wording: they also carry counts of empty lines and switches that steer the dialogue.
 */
#include "keys/key_texts.h"

namespace qz {

// The initializers must keep the order in which KeyTexts declares its fields, as C++ requires of
// designated initializers.
const KeyTexts kTextKeys = {
    .startLine = "K V E L T A R 2 ......Textual SuperEncipherment......",
    .emptyLinesAfterStart = 5,
    .emptyLineBeforeLevels = false,
    .highAPrompt = " A(1) ? ",
    .lowPasswordTooShort = "  *** password too short; not > 5",
    .emptyLinesBeforeRulers = 2,
    .loadPrompt = "Enter the Fully Qualified Input Key FILE name: ",
    .savePrompt = "Enter the Fully Qualified Output Key File Name: ",
    .fileHeader = "* HDR KVELTAR2 saved KEYS ",
    .trailerStart = "* Keys computed on ",
    .trailerEnd = " V1.53 KVELTAR2",
    .badKeyFile = "ERROR: Bad Key File ",
    .readingError = "*** ERROR *** Reading Key File",
    .formatCheckedBeforeA = false,
};

// With trailerEnd empty, the trailer stops right after the time; the other set adds its program's
// name there.
const KeyTexts kBinaryKeys = {
    .startLine = "K V E L T A R 1 ......SuperEncipherment......",
    .emptyLinesAfterStart = 6,
    .emptyLineBeforeLevels = true,
    .highAPrompt = " A( 1 ) ? ",
    .lowPasswordTooShort = "*** Password Too SHORT; not > 5",
    .emptyLinesBeforeRulers = 1,
    .loadPrompt = "Enter the fully qualified Input Key File Name: ",
    .savePrompt = "Enter the fully qualified Output Key File Name: ",
    .fileHeader = "* HDR KVELTAR1 saved KEYS ",
    .trailerStart = "* Keys Computed on ",
    .trailerEnd = "",
    .badKeyFile = "*** ERROR *** Bad Key File",
    .readingError = "*** ERROR *** Reading key file",
    .formatCheckedBeforeA = true,
};

}  // namespace qz
