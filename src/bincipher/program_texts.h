/*
 * Constant wording and layout settings that fit the shared dialogue, key and log code to one
 * program. Each table is a compile-time aggregate without logic, so a change here alters what that
 * code shows but not its steps.
 */
#pragma once
// The texts of KVELTAR1 that the shared layers show: its title screen and
// documentation pages, its key entry and key files, its statistics log.

#include "console/dialogue.h"
#include "keydialogue/key_texts.h"
#include "keydialogue/stats_log.h"
#include "suite/program_files.h"

namespace qz {

// Filled by position: the values must follow the member order of DialogueTexts, and exchanging the
// two numbers could still compile.
inline constexpr DialogueTexts kBinaryDialogue = {
    "Q Z   C o m p u t e r   S e c u r i t y    V1.53   KVELTAR1",
    "Does your Terminal Support IBM Clear (CLS) Screen",
    59,
    "KVELTAR1.DOC",
    17,
    true,
    "Wish More Documentation <CR>=Yes  ",
};

// Designated initialisers must keep the declaration order of KeyTexts; a member left out takes its
// default.
inline constexpr KeyTexts kBinaryKeys = {
    .startLine = "K V E L T A R 1 ......SuperEncipherment......",
    .emptyLinesAfterStart = 6,
    .emptyLineBeforeLevels = true,
    .highAPrompt = " A( 1 ) ? ",
    .lowPasswordTooShort = "*** Password Too SHORT; not > 5",
    .emptyLinesBeforeRulers = 1,
    .loadPrompt = "Enter the fully qualified Input Key File Name: ",
    .saveQuestion = "Wish to Save newly Computed Keys to a File",
    .savePrompt = "Enter the fully qualified Output Key File Name: ",
    .fileHeader = "* HDR KVELTAR1 saved KEYS ",
    .trailerStart = "* Keys Computed on ",
    .trailerEnd = "",
    .badKeyFile = "*** ERROR *** Bad Key File",
    .readingError = "*** ERROR *** Reading key file",
    .formatCheckedBeforeA = true,
};

// Constexpr, so programName must be computable at compile time.
inline constexpr LogTexts kBinaryLog = {
    .question = "Wish to Save Log Statistics for Keys used",
    .defaultName = "MORVATH1.LOG",
    .programName = programName(SuiteProgram::BinaryCipher),
    .confirmation = " *** Saved Log file to ",
};

}  // namespace qz
