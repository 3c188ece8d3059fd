#pragma once
// Runs a built program of the suite step by step: replies are written one at
// a time to its standard input (a pipe), its screen (standard output) is read
// as it comes, standard error is kept apart, and signals can be sent while it
// waits for a reply. A program that neither
// ends nor asks for anything for a long while, or that fills the screen
// without end, is stopped and reported as hung.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::faults {

namespace fs = std::filesystem;

struct Start {
  std::string program;
  fs::path directory;                              // current directory of the run
  std::map<std::string, std::string> environment;  // added to the test's own
  bool permissionsApply = false;               // file modes bind the program even when run by root
  std::optional<unsigned long> fileSizeLimit;  // bytes; a longer file is a full disk
  std::vector<int> closedDescriptors;          // of 0, 1 and 2: closed when the program starts
  int silenceSeconds = 60;  // with nothing on the screen for this long, the program hung
  fs::path suiteDirectory = QZ_SUITE_DIR;  // where the program is started from
};

// Status of a program killed by a signal, as a shell shows it.
inline int killedBy(int signo) { return 128 + signo; }
inline constexpr int kHung = -1;

class Session {
 public:
  explicit Session(const Start& start);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void reply(std::string_view line);  // the line and its line end
  void send(std::string_view bytes);
  void endInput();
  // Reads the screen until it ends with text; false when the program ended
  // (or hung) first.
  bool waitFor(std::string_view text);
  // Reads the screen until it holds text anywhere.
  bool waitUntilShown(std::string_view text);
  void signal(int signo);
  // Waits until the program holds the file open; false when it ended first.
  bool waitUntilOpen(const fs::path& file);
  // Reads the rest of the screen and waits for the end: the exit status,
  // killedBy(signal), or kHung.
  int finish();

  const std::string& screen() const { return screen_; }
  // Standard error, as far as it has been read; all of it after finish().
  const std::string& errors() const { return errors_; }
  pid_t pid() const { return pid_; }
  // After finish(): whether the program left a core dump.
  bool coreDumped() const { return coreDumped_; }

 private:
  bool readSome();  // false at the end of the screen or on the watchdog
  void readErrors();
  void stop();

  fs::path program_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool hung_ = false;
  bool coreDumped_ = false;
  int silenceSeconds_;
  std::string screen_;
  std::string errors_;
};

struct Outcome {
  int status = kHung;
  std::string screen;
  std::string errors;  // standard error
};

// All replies at once, then the end of input.
Outcome run(const Start& start, const std::vector<std::string>& replies);

// Whether the drop of root's file permission override works here.
bool canApplyPermissions();

}  // namespace qz::faults
