#pragma once
// The common main of every program: the real platform, the error stops and
// the exit statuses.

#include <functional>

#include "platform/env.h"

namespace qz {

// Runs the program with the real platform. An ErrorStop prints its message on
// a line of its own and exits 1; a ProgramEnd exits with its status; the
// terminal is left in its default colours in every case.
int programMain(const std::function<int(Env&)>& run);

}  // namespace qz
