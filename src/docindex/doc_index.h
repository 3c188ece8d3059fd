#pragma once
// FENDRIL, the documentation index: one screen naming the documentation files
// and how to start the programs, then back to the menu or out of the suite.

#include "platform/env.h"

namespace qz {

// Shows the index and asks once. A reply starting with N or n starts the
// launcher (never returning); every other reply ends the program (0).
int runDocumentationIndex(Env& env);

}  // namespace qz
