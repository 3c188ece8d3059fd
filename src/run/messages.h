#pragma once
// What a program run from its command line says, on standard error only and
// in the usual tools' form: "PROGRAM: NAME: reason" for what concerns a
// file, "PROGRAM: reason" for what does not. Standard output is left to the
// data.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "run/error_stop.h"

namespace qz {

class Messages {
 public:
  // Each line, with its line end, goes to `sink` (standard error).
  using Sink = std::function<void(std::string_view line)>;
  Messages(std::string_view program, Sink sink);

  void error(const Concern& concern) const;
  void error(std::string_view reason) const;
  // "PROGRAM: NAME: warning: text"; nothing when quiet.
  void warning(const Concern& concern) const;
  // A command line that cannot be taken: what is wrong, then the usage.
  void usage(std::string_view problem, std::string_view usageText) const;

  // The stop that ended the work on the named file, reported: its own
  // concern where it names one, otherwise its message concerning that file.
  // Returns the status it calls for.
  int stop(std::exception_ptr stop, const std::string& name) const;

  std::string_view program() const { return program_; }
  bool quiet = false;

 private:
  void say(const std::string& line) const;

  std::string program_;
  Sink sink_;
};

}  // namespace qz
