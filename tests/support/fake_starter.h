#pragma once
// A starter that throws the program it was asked to start, in place of
// replacing the running test.

#include <string>
#include <string_view>

#include "platform/launch.h"

namespace qz::testing {

// Thrown by FakeStarter in place of replacing the process.
struct ProgramStarted {
  std::string program;
};

class FakeStarter final : public qz::ProgramStarter {
 public:
  [[noreturn]] void start(std::string_view programFile) override {
    throw ProgramStarted{std::string(programFile)};
  }
};

}  // namespace qz::testing
