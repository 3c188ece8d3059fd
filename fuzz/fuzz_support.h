#pragma once
// What every fuzz target shares: a check that stops the run with a message,
// the split of an input into reply lines, and a minimal platform for
// in-process dialogue runs (the tests' scripted terminal, starter and record
// files in memory, a fixed clock).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/files.h"
#include "posix/process_signals.h"
#include "run/error_stop.h"
#include "support/fake_starter.h"
#include "support/memory_record_file.h"
#include "support/scripted_terminal.h"

#define QZ_FUZZ_CHECK(condition)                                                   \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace qz::fuzz {

// The input as lines split at '\n'; a '\n' at the very end ends the last line.
inline std::vector<std::string> replyLines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// Record files held in memory, by name, opened for reading only; text files
// and removal are refused.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, testing::MemoryDisk> records;

  std::unique_ptr<TextOutput> openTextOutput(const std::string&, Permissions, OutputMode) override {
    throw ErrorStop(msg::kPermissionDenied);
  }
  std::unique_ptr<TextInput> openTextInput(const std::string&) override {
    throw ErrorStop(msg::kFileNotFound);
  }
  std::unique_ptr<RecordFile> openRecordFile(const std::string& name, std::size_t recordSize,
                                             RecordAccess access) override {
    const auto it = records.find(name);
    if (it == records.end() || access == RecordAccess::ReadWrite) {
      throw ErrorStop(msg::kFileNotFound);
    }
    return std::make_unique<testing::MemoryRecordFile>(it->second, recordSize);
  }
  void requireExisting(const std::string& name) override {
    if (records.find(name) == records.end()) throw ErrorStop(msg::kFileNotFound);
  }
  void remove(const std::string&) override { throw ErrorStop(msg::kPermissionDenied); }
};

// One platform per run: replies from the input, the clock fixed.
struct FuzzEnv {
  explicit FuzzEnv(std::vector<std::string> replies) : terminal(std::move(replies)) {}

  testing::ScriptedTerminal terminal;
  FixedClock clock{DateTime{12, 22, 2026, 10, 30, 0}};
  MemoryFileSystem files;
  testing::FakeStarter starter;
  ProcessSignals signals;
  Env env{terminal, clock, files, starter, signals, "/suite"};
};

// Checks that an error stop is the end of the replies and nothing else.
inline void checkInputPastEnd(const ErrorStop& stop, const testing::ScriptedTerminal& terminal) {
  QZ_FUZZ_CHECK(std::string_view(stop.what()) == msg::kInputPastEnd);
  QZ_FUZZ_CHECK(terminal.scriptDone());
}

}  // namespace qz::fuzz
