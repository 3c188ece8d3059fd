#pragma once
// One run of an encipherment program taken from its command line: the
// answers its dialogue would have been given, so that the run itself is the
// dialogue's, and where the words its screen would have shown go instead.

#include <memory>
#include <optional>
#include <string>

#include "keys/key_set.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "run/messages.h"

namespace qz {

// What a name given for the key file or the log is refused for, and the
// warning of a key file saved over the one the run loaded: the screen's
// words.
inline constexpr const char* kRunFileGiven = "that is this run's Input or Output file";
inline constexpr const char* kReplacesLoadedKeys =
    "this replaces the key file that this run started from; files enciphered or deciphered in this "
    "run need those keys again";

struct CommandRun {
  Direction direction = Direction::Encode;
  // File names, or kStandardStream for standard input or output.
  std::string input, output;
  // The key set as the key file loaded it, and that file: the run starts
  // from a copy, as a run that loaded the file itself would.
  const KeySet* keys = nullptr;
  std::optional<FileId> loadedKeys;
  std::optional<std::string> saveKeys, log;
  bool debugStatistics = false;  // KVELTAR2
  bool bitScrambling = false;    // KVELTAR1
  // The input already opened by the caller (standard input read whole, to
  // be checked before anything is written), taken in place of opening it.
  std::unique_ptr<TextInput> heldInput;
  const Messages* messages = nullptr;
  StandardStreams* streams = nullptr;  // for "-"
};

}  // namespace qz
