/*
 * Asks questions line by line on the terminal, without screen control; askItem builds on askLine
 * and repeats the question until the reply parses.
 */
#include "launcher/small_dialogue.h"

#include "platform/error_stop.h"
#include "platform/terminal.h"

namespace qz {

void showLine(Env& env, std::string_view text) {
  env.terminal.write(text);
  env.terminal.write("\n");
}

std::string askLine(Env& env, std::string_view question) {
  env.terminal.write(question);
  env.terminal.write("? ");
  auto line = env.terminal.readLine();
  if (!line) throw ErrorStop(msg::kInputPastEnd);
  return std::move(*line);
}

ItemReply askItem(Env& env, std::string_view question) {
  // End of input leaves this loop as well, through the ErrorStop that askLine throws.
  for (;;) {
    ItemReply reply = parseItem(askLine(env, question));
    if (reply.status != ReplyStatus::Refused) return reply;
    showLine(env, kRedoFromStart);
  }
}

}  // namespace qz
