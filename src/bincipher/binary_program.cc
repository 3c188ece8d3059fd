#include "bincipher/binary_program.h"

#include "bincipher/program_texts.h"
#include "keys/stats_log.h"
#include "platform/error_stop.h"
#include "platform/files.h"
#include "platform/secure_zero.h"
#include "platform/terminal.h"

namespace qz {

namespace {

// Record files are disk files only. Checked before the input's existence
// test, which would report "CAS1:" as an unavailable device and "CON:" as a
// missing file.
void refuseDevice(const std::string& name) {
  if (isDeviceName(name)) throw ErrorStop(msg::kBadFileName);
}

}  // namespace

BinaryProgram::BinaryProgram(Env& env) : dialogue(env, kBinaryDialogue) {}

BinaryProgram::~BinaryProgram() {
  // A run that ended on an error stop leaves nothing secret behind either.
  finalWipe();
}

void BinaryProgram::startUp(KeyEntry& keyEntry) {
  Dialogue& d = dialogue;
  d.printLine(kBinaryDialogue.banner);
  d.emptyLines(2);
  d.terminalQuestions();
  d.emptyLines(2);
  // The offer names B first although the question names C first.
  const bool bit = d.ask("Do you want Character (C) or Bit (B) Scrambling", 'B', 'C');
  cipher.mode = bit ? Scrambling::Bit : Scrambling::Character;
  cipher.setStart();
  d.emptyLines(2);
  if (d.ask("Do You wish some Instructions/Help", 'Y', 'N')) d.documentationPager();
  d.emptyLines(2);
  if (d.ask("Do You Wish to Load KEYS from a FILE", 'Y', 'N')) {
    keyEntry.loadKeyFile();
  } else {
    keyEntry.keyEntryDialogue();
  }
}

std::unique_ptr<RecordFile> BinaryProgram::openOutput() {
  std::string name;
  dialogue.itemInput("Enter Output file name (Full name): ", name);
  // An existing output is not shortened: its bytes past the last record written stay.
  return dialogue.env().files.openRecordFile(name, kRecordSize, RecordAccess::ReadWrite);
}

std::unique_ptr<RecordFile> BinaryProgram::openInput() {
  std::string name;
  dialogue.itemInput("Enter Input FILE (full name): ", name);
  refuseDevice(name);
  FileSystem& files = dialogue.env().files;
  files.requireExisting(name);
  return files.openRecordFile(name, kRecordSize, RecordAccess::ReadOnly);
}

void BinaryProgram::finalWipe() {
  material.wipe();
  secureZero(working);
  secureZero(counts.b);
  secureZero(counts.c);
  cipher.wipe();
  buffers.wipe();
  engine.wipe();
}

int BinaryProgram::run() {
  Dialogue& d = dialogue;
  KeyEntry keyEntry(d, kBinaryKeys, material);
  startUp(keyEntry);

  d.titleScreen();
  d.emptyLines(2);
  d.printLine(" Input and Output File may be the same file");
  d.printLine(" Only Valid files; no use of 'CON:' or 'LPT1:'");
  d.emptyLines(2);
  // The output is opened first: it exists even when the input turns out missing.
  const auto output = openOutput();
  const auto input = openInput();
  // Closed before the end questions: their identities are kept, so that the
  // key file and log never replace either of them.
  keyEntry.runFiles.output = output->id();
  keyEntry.runFiles.input = input->id();
  const Geometry geometry = fileGeometry(input->length());

  d.printLine();
  direction = d.ask("Encode or Decode", 'E', 'D') ? Direction::Encode : Direction::Decode;
  if (direction == Direction::Encode && input->length() > kLongestEncipherable) {
    // Its enciphered form would be refused as an input, so it could never be
    // deciphered: refuse it before anything is written.
    d.printLine(" *** Enciphered, this file could not be deciphered again: at most 4,193,792 bytes");
    throw ErrorStop(msg::kOverflow);
  }
  d.titleScreen();
  d.runningBanner();
  d.printLine();

  RecordLoop loop{.direction = direction,
                  .cipher = cipher,
                  .keys = material.keys,
                  .counts = counts,
                  .working = working,
                  .buffers = buffers,
                  .engine = &engine};
  loop.run(*input, *output, geometry);

  buffers.wipe();
  output->close();
  input->close();

  if (d.ask("Wish to Save newly Computed Keys to a File", 'Y', 'N')) keyEntry.saveKeyFile();
  if (d.ask("Wish to Save Log Statistics for Keys used", 'Y', 'N')) {
    statisticsLog(d, kBinaryLog, material.keys, counts, nullptr, keyEntry.runFiles);
  }

  finalWipe();
  if (d.colourFlag) d.setColours(7, 0, 0);
  if (d.clearScreenFlag) d.env().terminal.clearScreen();
  return kExitNormal;
}

int runBinaryProgram(Env& env) {
  BinaryProgram program(env);
  return program.run();
}

}  // namespace qz
