/*
 * Asks its questions directly on env.terminal, without a Screen. askItem builds on askLine and
 * that on readReply, so the ErrorStop for ended input passes through them all.
 */
#include "console/small_dialogue.h"

#include "platform/error_stop.h"
#include "platform/terminal.h"

namespace qz {

std::string readReply(Env& env) {
  auto line = env.terminal.readLine();
  if (!line) throw ErrorStop(msg::kInputPastEnd);
  return std::move(*line);
}

void showLine(Env& env, std::string_view text) {
  env.terminal.write(text);
  env.terminal.write("\n");
}

std::string askLine(Env& env, std::string_view question) {
  env.terminal.write(question);
  env.terminal.write("? ");
  return readReply(env);
}

ItemReply askItem(Env& env, std::string_view question) {
  for (;;) {
    ItemReply reply = parseItem(askLine(env, question));
    // Empty is returned as well, so the caller can tell Enter from an item by the status.
    if (reply.status != ReplyStatus::Refused) return reply;
    showLine(env, msg::kRedoFromStart);
  }
}

}  // namespace qz
