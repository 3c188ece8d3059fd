#pragma once
// The command line of an encipherment program, read into the choices of its
// runs, or refused with what is wrong with it:
//
//   (-e | -d) -k KEYFILE [OPTION]... INPUT OUTPUT
//   (-e | -d) -k KEYFILE [OPTION]... --in-place FILE...      (KVELTAR1)
//   (-e | -d) -k KEYFILE [OPTION]... --suffix SUF FILE...
//   --make-keys FILE
//
// Options may stand anywhere before "--"; a value follows its option as the
// next argument, or joined to it (-kFILE, -mb, --log=FILE).

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "keys/key_set.h"

namespace qz {

enum class CommandShape {
  Files,     // INPUT OUTPUT
  InPlace,   // each FILE rewritten
  Suffix,    // each FILE to FILE+SUF, or back
  MakeKeys,  // the key entry dialogue alone
};

struct CipherCommandLine {
  CommandShape shape = CommandShape::Files;
  Direction direction = Direction::Encode;
  std::string keyFile;
  std::optional<std::string> saveKeys, log, suffix;
  bool quiet = false;
  bool strict = false;           // KVELTAR2
  bool debugStatistics = false;  // KVELTAR2
  bool bitScrambling = false;    // KVELTAR1
  // INPUT and OUTPUT, the FILEs, or the key file to make.
  std::vector<std::string> files;
};

// The options that only one of the programs takes.
struct CipherOptions {
  bool scrambling = false;  // -m, --in-place (KVELTAR1)
  bool textChecks = false;  // --strict, --debug-statistics (KVELTAR2)
};

// The command line, or why it cannot be taken (one line, no line end).
std::variant<CipherCommandLine, std::string> parseCipherCommand(std::span<const char* const> arguments,
                                                                CipherOptions options);

// One run of a command line: the input and output it names.
struct CommandJob {
  std::string input, output;
};
// The runs in order; a FILE that cannot be run (deciphered with --suffix,
// a name that does not end in it) has no output, and the reason instead.
struct PlannedJob {
  CommandJob job;
  std::optional<std::string> refused;
};
std::vector<PlannedJob> commandJobs(const CipherCommandLine& line);

}  // namespace qz
