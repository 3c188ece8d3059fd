#include "textcipher/text_program.h"

#include <memory>

#include "console/numeric_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"
#include "run/visible_text.h"
#include "textcipher/line_cipher.h"
#include "textcipher/line_core.h"
#include "textcipher/program_texts.h"

namespace qz {

namespace {

constexpr std::string_view kVersionTitle = "V1.53 KVELTAR2";

bool isConsole(std::string& name) {
  if (name == "con:") name = kConsoleName;
  return name == kConsoleName;
}

bool endsConsoleInput(std::string_view line) {
  return line == "//END" || line == "//end" || line == "\x1a";
}

// Keyboard lines of console text input, delivered as file lines are: a line
// longer than 255 characters comes in pieces. The text ends at a typed end
// mark (a whole typed line, never a piece of one) or at the end of keyboard
// input.
class ConsoleText {
 public:
  explicit ConsoleText(TextInput& keyboard) : keyboard_(keyboard) {}
  ~ConsoleText() { secureZero(typed_); }
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

  // The next line to encipher; false at the end of the text.
  bool next(std::string& line) {
    if (!fresh_ && at_ >= typed_.size()) {
      secureZero(typed_);
      auto typed = keyboard_.nextLine();
      if (!typed) return false;
      typed_ = std::move(*typed);
      if (endsConsoleInput(typed_)) return false;
      at_ = 0;
      fresh_ = true;
    }
    secureZero(line);
    line.assign(typed_, at_, kMaxLine);
    at_ += line.size();
    fresh_ = false;
    return true;
  }

 private:
  TextInput& keyboard_;
  std::string typed_;
  std::size_t at_ = 0;
  bool fresh_ = false;  // a typed line not yet delivered (it may be empty)
};

}  // namespace

TextProgram::TextProgram(Env& env, CommandRun* command, const Kernels& kernels)
    : CipherProgram(env, kTextDialogue, kTextKeys, kTextLog, command, kernels) {}

void TextProgram::startUp() {
  const DateTime started = env_.clock.now();
  header_ = std::string(kVersionTitle) + " ENCODED " + started.date() + " " + started.time();
  if (command_ != nullptr) {
    debug_ = command_->debugStatistics ? DebugStatistics::Kept : DebugStatistics::Off;
    return;
  }

  d_.printLine(kTextDialogue.banner);
  d_.emptyLines(4);
  d_.terminalQuestions();
  d_.emptyLines(2);
  if (d_.ask("Do you wish some instructions/Help", 'Y', 'N')) d_.documentationPager();

  d_.emptyLines(2);
  d_.printLine("Debug Statistics will slow down program execution");
  debug_ = d_.ask("Do You Wish Debuging Statistics", 'Y', 'N') ? DebugStatistics::Kept : DebugStatistics::Off;
}

void TextProgram::openFiles() {
  openOutput();
  openInput();
  // The key file and log at the end must not replace either of them (the
  // output: the new file, which has the name by then).
  if (output_) {
    keys_.runFiles.output = output_->id();
    keys_.runFiles.outputPrinted = outputName_ == kPrinterName;
  }
  if (input_) keys_.runFiles.input = input_->id();
}

void TextProgram::chooseDirection() {
  d_.emptyLines(2);
  direction_ = askDirection();
  if (direction_ == Direction::Decode && !inputConsole_) checkHeader();
  if (direction_ == Direction::Encode && !outputConsole_) output_->writeLine(header_);
}

void TextProgram::transform() {
  runningScreen();
  lineLoop();
}

void TextProgram::openOutput() {
  d_.titleScreen();
  d_.printLine();
  d_.printLine("Possible Output files:");
  d_.printLine("  'A:FILE.EXT'  'B:FILE.EXT'  'LPT1:'  'CON:'  'CAS1:'");
  d_.printLine("   for FILES the input and Output must be different");
  d_.printLine();
  askOutputName("Enter Output file name (Full name): ", outputName_);
  outputConsole_ = isConsole(outputName_);
  // A file named as the output keeps what it holds until the run's last line
  // is written: the new one replaces it whole, and an end before that (an
  // error stop, an interrupt) leaves it as it was.
  if (standardStream(outputName_)) {
    output_ = command_->streams->textOutput();
  } else if (!outputConsole_) {
    output_ = env_.files.openTextOutput(outputName_, Permissions::Normal, OutputMode::ReplaceStreamed);
  }
}

void TextProgram::openInput() {
  for (;;) {
    d_.emptyLines(2);
    d_.printLine("Possible Input files:");
    d_.printLine("  'A:FILE.EXT'  'B:FILE.EXT'  'C:FILE.EXT'  'CON:'  'CAS1:'");
    d_.printLine();
    askInputName("Enter Input FILE (full name): ", inputName_);
    inputConsole_ = isConsole(inputName_);
    // The command line's files are told apart before the run.
    if (inputConsole_ || command_ != nullptr) break;
    // The file the output name leads to now (the printer file for "LPT1:"),
    // under any name, or the same new name: not the new file being written.
    if (outputConsole_ || !env_.files.sameFile(inputName_, outputName_)) break;
    d_.printLine(" *** Input and Output are the same file: enter another Input FILE");
  }
  if (command_ != nullptr && command_->heldInput) {
    input_ = std::move(command_->heldInput);
  } else if (standardStream(inputName_)) {
    input_ = command_->streams->textInput();
  } else if (!inputConsole_) {
    input_ = env_.files.openTextInput(inputName_);
  }
}

void TextProgram::checkHeader() {
  if (input_->atEnd()) {
    throw ErrorStop(msg::kInputPastEnd, "the file holds no line, and so no file header").about(inputName_);
  }
  header_ = input_->readLine();
  if (header_.starts_with(kVersionTitle)) return;
  d_.printLine("* * * File was never Encoded by " + std::string(kVersionTitle));
  d_.printLine("      file header = " + visibleText(header_));
  // Nothing was written: the output's name keeps what it held.
  output_.reset();
  input_->close();
  throw ProgramEnd(kExitError, Concern{inputName_, "its first line is no " + std::string(kVersionTitle) +
                                                       " file header"});
}

void TextProgram::runningScreen() {
  d_.titleScreen();
  d_.runningBanner();
  d_.printLine();
  if (inputConsole_) d_.printLine("--> Terminate Console Input with use '//END'");
  if (direction_ == Direction::Decode && !inputConsole_) d_.printLine("File Header: " + visibleText(header_));
  d_.printLine();
}

void TextProgram::writeOut(std::string_view line) {
  if (outputConsole_) {
    d_.printLine(line);
  } else {
    output_->writeLine(line);
  }
}

// A file goes through the line cipher many lines at a time.
long TextProgram::fileLines() {
  const LineBatch::WriteLines write = [&](std::string_view text, std::span<const std::uint32_t> start) {
    if (outputConsole_) {
      for (std::size_t i = 0; i + 1 < start.size(); ++i) d_.printLine(text.substr(start[i], start[i + 1] - 2 - start[i]));
    } else {
      output_->writeLines(text, start);
    }
  };
  return lines_.run(*input_, direction_, debug_, material.keys, cipher, write);
}

// Typed lines one at a time, each shown or written before the next is typed;
// each line's draws made by the engine at once, as a batch's are.
long TextProgram::consoleLines() {
  long unprintable = 0;
  const std::unique_ptr<TextInput> keyboard = d_.openTextInput(std::string(kConsoleName));
  ConsoleText typed(*keyboard);
  while (typed.next(line_)) {
    if (anyOutside(line_.data(), line_.size())) ++unprintable;
    lineCipher(line_, direction_, debug_, engine_, material.keys, cipher);
    writeOut(line_);
    if (outputConsole_) d_.printLine();
  }
  return unprintable;
}

void TextProgram::lineLoop() {
  const long unprintable = inputConsole_ ? consoleLines() : fileLines();
  // Only plain text is warned of.
  const long unprintableLines = direction_ == Direction::Encode ? unprintable : 0;
  d_.printLine();
  if (output_) output_->close();
  if (input_) input_->close();
  if (unprintableLines > 0) {
    // Such characters decipher into printable ones: warn before the user
    // trusts the enciphered copy.
    d_.printLine(" *** WARNING:" + numericText(std::int64_t{unprintableLines}) +
                 "line(s) held tabs or non-printable characters,");
    d_.printLine("     which will not decipher back as they were, nor may the lines after them.");
    warn(inputName_, numericText(std::int64_t{unprintableLines}).substr(1) +
                         "line(s) held tabs or non-printable characters, which will not decipher back as "
                         "they were, nor may the lines after them");
  }
}

void TextProgram::wipeOwn() {
  secureZero(line_);
  line_.assign(128, ' ');
  cipher.wipe();
  lines_.wipe();
}

int runTextProgram(Env& env) {
  TextProgram program(env);
  return program.run();
}

int runTextProgramAsGiven(Env& env, CommandRun& command) {
  TextProgram program(env, &command);
  return program.run();
}

}  // namespace qz
