#pragma once
// Questions of the launcher, the documentation index and the secure erase:
// the question's text, then "? " on the same line, then one keyboard line.

#include <string>
#include <string_view>

#include "console/reply.h"
#include "platform/env.h"

namespace qz {

// One keyboard line; the end of input stops the program ("Input past end").
std::string readReply(Env& env);

// Writes the text and a line end.
void showLine(Env& env, std::string_view text);

// Shows the question and reads the reply; the end of input stops the program
// ("Input past end").
std::string askLine(Env& env, std::string_view question);

// One item by the reply rules; a reply holding a comma outside quotes draws
// "?Redo from start" and the question again. The result is never Refused.
ItemReply askItem(Env& env, std::string_view question);

}  // namespace qz
