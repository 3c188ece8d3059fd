/*
 * Runs a program's command line from its arguments to an exit status. The arguments are parsed
 * first, and a problem there ends in the usage text before a key file is opened. The key file is
 * then loaded once, and the planned jobs run in order, with a new CommandRun for each one that
 * points at the shared loaded key set. Before a job runs, its names are compared, so that output,
 * saved keys or log do not land on a file the run still needs. An error in one job is reported and
 * marks the status, and the loop goes on. Making keys leaves this path early and goes through a
 * dialogue instead.
 */
#include "cipherprogram/command_form.h"

#include <variant>

#include "keydialogue/key_entry.h"
#include "platform/standard_streams.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// Whether writing the file named `a` would reach the file of `b`: "-" as
// `b` is standard output (a file it was sent to). Standard input is never
// replaced: it is read, whole or streamed.
bool sameFile(FileSystem& files, StandardStreams& streams, const std::string& a, const std::string& b) {
  if (a == kStandardStream) return false;
  if (b == kStandardStream) {
    const auto out = streams.outputFile();
    // Tests out first: when standard output gives no file, the answer is no, whatever identify
    // returns for the name.
    return out && out == files.identify(a);
  }
  return files.sameFile(a, b);
}

// What the dialogue would have refused and asked again, refused before
// anything is written.
void refuseSameFiles(FileSystem& files, const CommandRun& run, const CipherCommandParts& parts, bool inPlace,
                     const std::string& keyFile) {
  StandardStreams& streams = *run.streams;
  // In place, input and output are the same name on purpose, so this test would refuse such a job
  // without fail.
  if (!inPlace && run.input != kStandardStream && sameFile(files, streams, run.input, run.output)) {
    throw ErrorStop(msg::kBadFileName, std::string(parts.sameFile)).about(run.input);
  }
  const auto refuse = [&](const std::optional<std::string>& name, std::vector<std::string> guarded) {
    if (!name) return;
    for (const std::string& g : guarded) {
      // Skips "-" when it came from the input. If the output is "-" as well, the entry stays and
      // is compared with the file behind standard output.
      if (g == kStandardStream && g != run.output) continue;  // standard input
      if (sameFile(files, streams, *name, g)) throw ErrorStop(msg::kBadFileName, kRunFileGiven).about(*name);
    }
  };
  refuse(run.saveKeys, {run.input, run.output});
  // The log is guarded against more names than the saved keys are: also the key file loaded and
  // the key file about to be saved. Saving keys over the loaded key file is not refused here.
  std::vector<std::string> logGuarded{run.input, run.output, keyFile};
  if (run.saveKeys) logGuarded.push_back(*run.saveKeys);
  refuse(run.log, logGuarded);
}

int makeKeys(Env& env, const CipherCommandParts& parts, const std::string& name) {
  Dialogue d(env, parts.dialogue);
  KeyMaterial material;
  KeyEntry entry(d, parts.keys, material);
  // The catch is there for the wipe alone; the same error then goes on to the caller.
  try {
    entry.keyEntryDialogue();
    entry.saveKeyFile(name);
  } catch (...) {
    material.wipe();
    throw;
  }
  entry.confirmSaved(name);
  material.wipe();
  return kExitNormal;
}

// The jobs of the command line, each reported when it fails.
int runJobs(const CommandContext& context, const CipherCommandLine& line, const CipherCommandParts& parts,
            KeyMaterial& loaded, const std::optional<FileId>& loadedKeys) {
  const Messages& messages = context.messages;
  int status = kExitNormal;
  for (PlannedJob& planned : commandJobs(line)) {
    // A refused job has no output name, so it must not reach the run below.
    if (planned.refused) {
      messages.error(Concern{planned.job.input, *planned.refused});
      status = kExitError;
      continue;
    }
    // The initializers have to follow the order of the members in CommandRun, or this does not
    // compile. A save or log name goes unchanged to each job, which is why the parser refuses
    // those options with several FILEs.
    CommandRun run{.direction = line.direction,
                   .input = planned.job.input,
                   .output = planned.job.output,
                   .keys = &loaded.keys,
                   .loadedKeys = loadedKeys,
                   .saveKeys = line.saveKeys,
                   .log = line.log,
                   .debugStatistics = line.debugStatistics,
                   .bitScrambling = line.bitScrambling,
                   .heldInput = {},
                   .messages = &messages,
                   .streams = &context.streams};
    try {
      const bool inPlace = line.shape == CommandShape::InPlace;
      if (inPlace) context.env.files.requireExisting(run.input);
      refuseSameFiles(context.env.files, run, parts, inPlace, line.keyFile);
      // Comes after the name checks and before the run, because it may leave an opened input in
      // run.heldInput. An empty function is skipped, since calling one would throw.
      if (parts.prepare) parts.prepare(context.env, line, run);
      // The status is never set back: if the second of three files fails and the third succeeds,
      // the result is still kExitError.
      if (parts.run(context.env, run) != kExitNormal) status = kExitError;
    } catch (...) {
      messages.stop(std::current_exception(), run.input);
      status = kExitError;
    }
  }
  return status;
}

}  // namespace

int runCipherCommand(std::span<const char* const> arguments, const CommandContext& context,
                     const CipherCommandParts& parts) {
  Messages& messages = context.messages;
  const auto parsed = parseCipherCommand(arguments, parts.options);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    messages.usage(*problem, usageText(context.info));
    return kExitError;
  }
  const CipherCommandLine& line = std::get<CipherCommandLine>(parsed);
  if (line.shape == CommandShape::MakeKeys) {
    return context.dialogue([&](Env& env) { return makeKeys(env, parts, line.files.front()); });
  }
  messages.quiet = line.quiet;

  KeyMaterial loaded;
  Dialogue quiet(context.env, parts.dialogue);
  KeyEntry entry(quiet, parts.keys, loaded);
  try {
    entry.loadKeyFile(line.keyFile);
  } catch (...) {
    loaded.wipe();
    return messages.stop(std::current_exception(), line.keyFile);
  }
  // The jobs hold a pointer to loaded.keys, so the wipe has to wait until they have all returned.
  const int status = runJobs(context, line, parts, loaded, entry.runFiles.loadedKeys);
  loaded.wipe();
  return status;
}

}  // namespace qz
