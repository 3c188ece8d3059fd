#pragma once
// Shared by the fault tests: a folder of the test's own with its snapshot,
// typed key sets, key files, and how a screen ends.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "faults/session.h"
#include "faults/snapshot.h"
#include "support/run_program.h"

namespace qz::faults {

using qz::testing::readFile;
using qz::testing::TempDir;
using qz::testing::writeFile;

// The folder a run works in.
class Folder {
 public:
  const fs::path& path() const { return dir_.path(); }
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const {
    writeFile(dir_ / name, bytes);
  }
  std::string read(const std::string& name) const { return readFile(dir_ / name); }
  bool has(const std::string& name) const { return fs::exists(fs::symlink_status(dir_ / name)); }
  Snapshot shot() const { return snapshot(dir_.path()); }
  Start start(const std::string& program) const {
    Start s;
    s.program = program;
    s.directory = dir_.path();
    return s;
  }
  Outcome run(const std::string& program, const std::vector<std::string>& replies) const {
    return faults::run(start(program), replies);
  }

 private:
  TempDir dir_;
};

// Both ends of a named pipe in the folder, held by the test: a program's open
// of either end does not wait, and a reader sees the end when the test closes
// it.
class Pipe {
 public:
  Pipe(const Folder& folder, const std::string& name);
  ~Pipe() { close(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void write(const std::string& bytes);
  // Whether anything was written into the pipe that the test has not read.
  bool holdsData() const;
  void close();

 private:
  int fd_ = -1;
};

// The 25 numbers of a HIGH numeric key set, after the key type and level.
std::vector<std::string> highNumbers(int first = 1000);

// Replies up to the file questions: the start-up questions answered no (the
// scrambling mode between them for KVELTAR1), keys typed at the HIGH level.
std::vector<std::string> textStart();
std::vector<std::string> binaryStart(const std::string& mode = "C");

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// A key file as KVELTAR2 saves it after a HIGH entry: 28 lines.
std::vector<std::string> keyFileLines();
std::string joinLines(const std::vector<std::string>& lines);  // each ended by CR LF

// The screen leaves the terminal in its own colours: the last colour
// sequence, if any, is the reset.
bool endsInDefaultColours(const std::string& screen);
bool setColours(const std::string& screen);  // any colour other than the default

// The screen ends with the message of an error stop (the reset may follow).
bool endsWithStop(const std::string& screen, const std::string& message);

// Equal byte strings; otherwise where they part, for failure messages.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

// The end of a screen, for failure messages.
std::string tail(const std::string& screen);

// A node of the full device in the folder where one can be made (root), so
// that a change to its mode is seen; /dev/full otherwise.
std::string fullDevice(const Folder& folder);

}  // namespace qz::faults
