#pragma once
// The run of the text encipherment program, from the banner to the final wipe.

#include "platform/env.h"

namespace qz {

int runTextProgram(Env& env);

}  // namespace qz
