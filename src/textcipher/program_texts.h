/*
 * Holds the wording that TextProgram gives to its base class CipherProgram for the dialogue, the
 * key entry and the log. The command-line form passes the first two sets again in its
 * CipherCommandParts, so one change here reaches both ways of running.
 */
#pragma once
// The texts of KVELTAR2 that the shared layers show: its title screen and
// documentation pages, its key entry and key files, its statistics log.

#include "console/dialogue.h"
#include "keydialogue/key_texts.h"
#include "keydialogue/stats_log.h"
#include "suite/program_files.h"

namespace qz {

// These values are given by position, without field names, so their order has to match
// DialogueTexts.
inline constexpr DialogueTexts kTextDialogue = {
    "Q Z   C o m p u t e r   S e c u r i t y    V1.53 KVELTAR2",
    "Does your Terminal Support IBM Clear (CLS) screen",
    78,
    "KVELTAR2.DOC",
    18,
    false,
    "Wish More Documentation",
};

inline constexpr KeyTexts kTextKeys = {
    .startLine = "K V E L T A R 2 ......Textual SuperEncipherment......",
    .emptyLinesAfterStart = 5,
    .emptyLineBeforeLevels = false,
    .highAPrompt = " A(1) ? ",
    .lowPasswordTooShort = "  *** password too short; not > 5",
    .emptyLinesBeforeRulers = 2,
    .loadPrompt = "Enter the Fully Qualified Input Key FILE name: ",
    .saveQuestion = "Wish to Save newly Computed KEYS to a FILE",
    .savePrompt = "Enter the Fully Qualified Output Key File Name: ",
    .fileHeader = "* HDR KVELTAR2 saved KEYS ",
    .trailerStart = "* Keys computed on ",
    .trailerEnd = " V1.53 KVELTAR2",
    .badKeyFile = "ERROR: Bad Key File ",
    .readingError = "*** ERROR *** Reading Key File",
    .formatCheckedBeforeA = false,
};

// The program name comes from programName, as in kInfo, so the two cannot drift apart.
inline constexpr LogTexts kTextLog = {
    .question = "Wish to Save Log Statistics for keys used",
    .defaultName = "MORVATH2.LOG",
    .programName = programName(SuiteProgram::TextCipher),
    .confirmation = " *** Saved Stat Log file to ",
};

}  // namespace qz
