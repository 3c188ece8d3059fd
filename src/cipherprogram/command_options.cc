/*
 * Reads the words of a command line into a CipherCommandLine and plans the runs it asks for.
 * Reader walks the arguments once, sets options as they come, gathers the other words as operands
 * and then checks the combination as a whole. The names are checked after that, because whether
 * "-" may stand somewhere depends on the shape just found. The first problem met ends the parse
 * and is returned as text in place of the command line. commandJobs relies on these checks: it
 * indexes the files and reads the suffix without testing them again.
 */
#include "cipherprogram/command_options.h"

#include <string_view>

#include "platform/standard_streams.h"
#include "run/visible_text.h"

namespace qz {

namespace {

using Problem = std::string;

// A word of the command line as a name is shown: its control characters as
// ^ and a letter.
std::string quoted(std::string_view word) { return "'" + visibleName(word) + "'"; }

// Just these two spellings match; "Con:" is taken as an ordinary file name.
bool isConsoleName(std::string_view name) { return name == "CON:" || name == "con:"; }

// Reads the arguments one at a time; a value is the rest of its option's
// argument or the next argument.
class Reader {
 public:
  // Keeps a view of the arguments, not a copy, so they must outlive the reader.
  explicit Reader(std::span<const char* const> arguments) : arguments_(arguments) {}

  // Meant for one call on each Reader: the position and the flags below are not reset.
  std::optional<Problem> read(CipherCommandLine& line, CipherOptions options);

 private:
  std::optional<Problem> option(std::string_view word, CipherCommandLine& line, CipherOptions options);
  // The value of the option, from `joined` or the next argument.
  std::optional<std::string> value(std::optional<std::string_view> joined);
  // Sets the flag at the first use of an option and returns a problem at the second.
  std::optional<Problem> once(bool& given, std::string_view name);

  std::span<const char* const> arguments_;
  // The next argument to take. read and value both advance it, so a word taken as a value is not
  // seen again as an option or operand.
  std::size_t at_ = 0;
  bool encipher_ = false, decipher_ = false, key_ = false, mode_ = false, inPlace_ = false, makeKeys_ = false;
  bool quiet_ = false, strict_ = false, debug_ = false, save_ = false, log_ = false, suffix_ = false;
  std::string missing_;  // the option whose value is missing
  int others_ = 0;       // options given beside --make-keys
};

// The next argument is taken as it stands, even with a leading "-": "-k -e" names a key file "-e".
// A joined value may be empty, as in "--log=", and still counts as given; nullopt means that the
// arguments ran out.
std::optional<std::string> Reader::value(std::optional<std::string_view> joined) {
  if (joined) return std::string(*joined);
  if (at_ >= arguments_.size()) return std::nullopt;
  return std::string(arguments_[at_++]);
}

std::optional<Problem> Reader::once(bool& given, std::string_view name) {
  if (given) return "option " + quoted(name) + " given twice";
  given = true;
  return std::nullopt;
}

std::optional<Problem> Reader::option(std::string_view word, CipherCommandLine& line, CipherOptions options) {
  // The option's name and a value joined to it.
  std::string_view name = word;
  std::optional<std::string_view> joined;
  if (word.starts_with("--")) {
    // Splits at the first "=", so "--log=a=b" gives the value "a=b".
    if (const auto eq = word.find('='); eq != std::string_view::npos) {
      name = word.substr(0, eq);
      joined = word.substr(eq + 1);
    }
  } else if (word.size() > 2) {
    // A short option has no "=" form: "-kFILE" gives "FILE", but "-k=FILE" gives "=FILE".
    name = word.substr(0, 2);
    joined = word.substr(2);
  }
  const bool takesValue = name == "-k" || name == "-m" || name == "--save-keys" || name == "--log" ||
                          name == "--suffix" || name == "--make-keys";
  const bool known = takesValue || name == "-e" || name == "-d" || name == "-q" ||
                     (options.scrambling && name == "--in-place") ||
                     (options.textChecks && (name == "--strict" || name == "--debug-statistics"));
  // "-m" is among the options with a value above, so it counts as known there and has to be turned
  // away here for a program without scrambling.
  if (!known || (!options.scrambling && name == "-m")) return "unknown option " + quoted(word);
  // Short options cannot be run together: "-qe" is read as "-q" with "e" joined to it, and the
  // whole word is reported as unknown.
  if (joined && !takesValue) {
    return word.starts_with("--") ? "option " + quoted(name) + " takes no value" : "unknown option " + quoted(word);
  }
  std::optional<std::string> v;
  if (takesValue) {
    v = value(joined);
    if (!v) return "option " + quoted(name) + " needs a value";
  }
  // Counted for each accepted option, "-q" too, so that read can refuse company for --make-keys in
  // whatever order the options stand.
  if (name != "--make-keys") ++others_;
  std::optional<Problem> problem;
  if (name == "-e") {
    problem = once(encipher_, name);
  } else if (name == "-d") {
    problem = once(decipher_, name);
  } else if (name == "-q") {
    problem = once(quiet_, name);
  } else if (name == "--in-place") {
    problem = once(inPlace_, name);
  } else if (name == "--strict") {
    problem = once(strict_, name);
  } else if (name == "--debug-statistics") {
    problem = once(debug_, name);
  } else if (name == "-k") {
    problem = once(key_, name);
    // Stored even when the option is a repeat; that does no harm, since the problem returned below
    // ends the parse. The other options with values work the same way.
    line.keyFile = *v;
  } else if (name == "-m") {
    problem = once(mode_, name);
    if (*v != "c" && *v != "b" && *v != "C" && *v != "B") return "option '-m' takes c or b, not " + quoted(*v);
    line.bitScrambling = *v == "b" || *v == "B";
  } else if (name == "--save-keys") {
    problem = once(save_, name);
    line.saveKeys = *v;
  } else if (name == "--log") {
    problem = once(log_, name);
    line.log = *v;
  } else if (name == "--suffix") {
    problem = once(suffix_, name);
    // With an empty suffix the output would have the very name of the input.
    if (v->empty()) return "option '--suffix' needs a suffix that is not empty";
    line.suffix = *v;
  } else {
    // The one known name not tested above is --make-keys, so a new option needs its own branch
    // before this one.
    problem = once(makeKeys_, name);
    line.files = {*v};
  }
  return problem;
}

std::optional<Problem> Reader::read(CipherCommandLine& line, CipherOptions options) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  while (at_ < arguments_.size()) {
    const std::string_view word = arguments_[at_++];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word.front() == '-') {
      if (auto problem = option(word, line, options)) return problem;
    } else {
      operands.emplace_back(word);
    }
  }
  line.quiet = quiet_;
  line.strict = strict_;
  line.debugStatistics = debug_;
  // Decided before the checks below, since making keys needs neither a direction nor a key file.
  if (makeKeys_) {
    if (others_ > 0) return "option '--make-keys' takes no other option";
    if (!operands.empty()) return "unexpected argument " + quoted(operands.front());
    line.shape = CommandShape::MakeKeys;
    return std::nullopt;
  }
  // Equal flags mean both or neither, and the inner choice tells which.
  if (encipher_ == decipher_) return encipher_ ? "options '-e' and '-d' exclude each other" : "'-e' or '-d' is needed";
  line.direction = encipher_ ? Direction::Encode : Direction::Decode;
  if (!key_) return "'-k KEYFILE' is needed";
  if (inPlace_ && suffix_) return "options '--in-place' and '--suffix' exclude each other";
  // The two flags cannot both be set here, so their order in this choice does not matter.
  line.shape = inPlace_ ? CommandShape::InPlace : suffix_ ? CommandShape::Suffix : CommandShape::Files;
  if (line.shape == CommandShape::Files) {
    if (operands.size() < 2) return "INPUT and OUTPUT are needed";
    if (operands.size() > 2) return "unexpected argument " + quoted(operands[2]);
  } else if (operands.empty()) {
    return std::string(inPlace_ ? "'--in-place'" : "'--suffix'") + " needs a FILE";
  }
  if (operands.size() > 1 && line.shape != CommandShape::Files && (save_ || log_)) {
    return std::string(save_ ? "'--save-keys'" : "'--log'") +
           " takes one FILE: each file's run leaves a key set and a log of its own";
  }
  line.files = std::move(operands);
  return std::nullopt;
}

// Names that the command line cannot take where they stand.
std::optional<Problem> refusedNames(const CipherCommandLine& line) {
  std::vector<std::string> names = line.files;
  for (const auto* n : {&line.saveKeys, &line.log}) {
    if (*n) names.push_back(**n);
  }
  // The key file is empty with --make-keys, which takes no "-k".
  if (!line.keyFile.empty()) names.push_back(line.keyFile);
  for (const std::string& name : names) {
    if (isConsoleName(name)) return "'CON:' is the dialogue's screen and keyboard: '-' is standard input or output";
  }
  const bool streams = line.shape == CommandShape::Files;
  for (const std::string& name : line.files) {
    // INPUT and OUTPUT may be "-". For --make-keys the name is left to the next check, which has a
    // message of its own.
    if (!streams && name == kStandardStream && line.shape != CommandShape::MakeKeys) {
      return "'-' is standard input or output only as INPUT or OUTPUT";
    }
  }
  if (line.shape == CommandShape::MakeKeys && line.files.front() == kStandardStream) {
    return "'--make-keys' saves to a file, not to '-'";
  }
  for (const auto* n : {&line.saveKeys, &line.log}) {
    if (*n && **n == kStandardStream) return "'-' is standard input or output only as INPUT or OUTPUT";
  }
  if (line.keyFile == kStandardStream) return "'-' is standard input or output only as INPUT or OUTPUT";
  return std::nullopt;
}

}  // namespace

std::variant<CipherCommandLine, std::string> parseCipherCommand(std::span<const char* const> arguments,
                                                                CipherOptions options) {
  CipherCommandLine line;
  Reader reader(arguments);
  if (auto problem = reader.read(line, options)) return *problem;
  // Has to follow read, which sets the shape and the names looked at here.
  if (auto problem = refusedNames(line)) return *problem;
  return line;
}

// Expects a line that parseCipherCommand accepted: two files for the Files shape and a suffix for
// the Suffix shape.
std::vector<PlannedJob> commandJobs(const CipherCommandLine& line) {
  std::vector<PlannedJob> jobs;
  switch (line.shape) {
    case CommandShape::Files:
      jobs.push_back({{line.files[0], line.files[1]}, std::nullopt});
      break;
    case CommandShape::InPlace:
      for (const std::string& f : line.files) jobs.push_back({{f, f}, std::nullopt});
      break;
    case CommandShape::Suffix:
      for (const std::string& f : line.files) {
        const std::string& suffix = *line.suffix;
        if (line.direction == Direction::Encode) {
          // With the suffix ".enc", "a.txt" goes to "a.txt.enc"; deciphering that name cuts the
          // last 4 of its 9 characters and gives "a.txt" again.
          jobs.push_back({{f, f + suffix}, std::nullopt});
        } else if (f.size() > suffix.size() && f.ends_with(suffix)) {
          // The name must be longer than the suffix: a file called just ".enc" would leave an
          // empty output name, so it is refused like a name with another ending.
          jobs.push_back({{f, f.substr(0, f.size() - suffix.size())}, std::nullopt});
        } else {
          jobs.push_back({{f, {}}, "the name does not end in " + quoted(suffix) + ", so there is no name to decipher to"});
        }
      }
      break;
    // No runs: the caller handles this shape before it asks for jobs.
    case CommandShape::MakeKeys:
      break;
  }
  return jobs;
}

}  // namespace qz
