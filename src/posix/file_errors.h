#pragma once
// The suite's messages for the system's errno values, by what the failed
// call was doing with the name.

#include <string>

#include "run/error_stop.h"

namespace qz {

// What a failed call was doing with the name: a name missing for reading is
// "File not found", one whose folder is missing for writing "Path not found".
enum class Access { Reading, Writing };

// The message for an errno value, as the suite reports it.
std::string errorMessage(int error, Access access);
// The stop with that message, the system's text for the errno as its reason.
ErrorStop fileError(int error, Access access);
// Stops the program with it.
[[noreturn]] void throwFileError(int error, Access access);

}  // namespace qz
