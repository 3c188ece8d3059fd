/*
 * Builds each message as one string and passes it to the sink in a single call. The concern form
 * goes through concernLine, which quotes the name where needed; usage text goes out as given, so
 * it brings its own last line end.
 */
#include "run/messages.h"

#include <new>

namespace qz {

Messages::Messages(std::string_view program, Sink sink) : program_(program), sink_(std::move(sink)) {}

void Messages::say(const std::string& line) const { sink_(line); }

void Messages::error(const Concern& concern) const { say(concernLine(program_, concern) + "\n"); }

void Messages::error(std::string_view reason) const { say(program_ + ": " + std::string(reason) + "\n"); }

void Messages::warning(const Concern& concern) const {
  if (!quiet) error(Concern{concern.name, "warning: " + concern.reason});
}

void Messages::usage(std::string_view problem, std::string_view usageText) const {
  say(program_ + ": " + std::string(problem) + "\n" + std::string(usageText));
}

// Rethrows the stop to sort it by type, so it must hold an exception. ErrorStop and bad_alloc come
// before std::exception, their base, which would otherwise catch them.
int Messages::stop(std::exception_ptr stop, const std::string& name) const {
  try {
    std::rethrow_exception(stop);
  } catch (const ProgramEnd& end) {
    // Its screen text is not shown: the concern says what it said.
    error(end.concern().value_or(Concern{name, "stopped"}));
    return end.status();
  } catch (const ErrorStop& s) {
    error(s.concern().value_or(Concern{name, s.what()}));
  } catch (const std::bad_alloc&) {
    error(Concern{name, msg::kOutOfMemory});
  } catch (const std::exception& e) {
    error(Concern{name, e.what()});
  }
  return kExitError;
}

}  // namespace qz
