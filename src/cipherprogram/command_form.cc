#include "cipherprogram/command_form.h"

#include <variant>

#include "keydialogue/key_entry.h"
#include "platform/error_stop.h"
#include "platform/quiet_platform.h"
#include "platform/standard_streams.h"

namespace qz {

namespace {

// Whether writing the file named `a` would reach the file of `b`: "-" as
// `b` is standard output (a file it was sent to). Standard input is never
// replaced: it is read, whole or streamed.
bool sameFile(FileSystem& files, const std::string& a, const std::string& b) {
  if (a == kStandardStream) return false;
  if (b == kStandardStream) {
    const auto out = standardOutputFile();
    return out && out == files.identify(a);
  }
  return files.sameFile(a, b);
}

// What the dialogue would have refused and asked again, refused before
// anything is written.
void refuseSameFiles(FileSystem& files, const CommandRun& run, const CipherCommandParts& parts, bool inPlace,
                     const std::string& keyFile) {
  if (!inPlace && run.input != kStandardStream && sameFile(files, run.input, run.output)) {
    throw ErrorStop(msg::kBadFileName, std::string(parts.sameFile)).about(run.input);
  }
  const auto refuse = [&](const std::optional<std::string>& name, std::vector<std::string> guarded) {
    if (!name) return;
    for (const std::string& g : guarded) {
      if (g == kStandardStream && g != run.output) continue;  // standard input
      if (sameFile(files, *name, g)) throw ErrorStop(msg::kBadFileName, kRunFileGiven).about(*name);
    }
  };
  refuse(run.saveKeys, {run.input, run.output});
  std::vector<std::string> logGuarded{run.input, run.output, keyFile};
  if (run.saveKeys) logGuarded.push_back(*run.saveKeys);
  refuse(run.log, logGuarded);
}

int makeKeys(Env& env, const CipherCommandParts& parts, const std::string& name) {
  Dialogue d(env, parts.dialogue);
  KeyMaterial material;
  KeyEntry entry(d, parts.keys, material);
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
int runJobs(QuietPlatform& platform, const CipherCommandLine& line, const CipherCommandParts& parts,
            KeyMaterial& loaded, const std::optional<FileId>& loadedKeys, const Messages& messages) {
  int status = kExitNormal;
  for (PlannedJob& planned : commandJobs(line)) {
    if (planned.refused) {
      messages.error(Concern{planned.job.input, *planned.refused});
      status = kExitError;
      continue;
    }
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
                   .messages = &messages};
    try {
      const bool inPlace = line.shape == CommandShape::InPlace;
      if (inPlace) platform.files.requireExisting(run.input);
      refuseSameFiles(platform.files, run, parts, inPlace, line.keyFile);
      if (parts.prepare) parts.prepare(platform.env, line, run);
      if (parts.run(platform.env, run) != kExitNormal) status = kExitError;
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
  Messages messages(context.info.name);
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

  QuietPlatform platform(context.suiteDirectory, context.threads);
  KeyMaterial loaded;
  Dialogue quiet(platform.env, parts.dialogue);
  KeyEntry entry(quiet, parts.keys, loaded);
  try {
    entry.loadKeyFile(line.keyFile);
  } catch (...) {
    loaded.wipe();
    return messages.stop(std::current_exception(), line.keyFile);
  }
  const int status = runJobs(platform, line, parts, loaded, entry.runFiles.loadedKeys, messages);
  loaded.wipe();
  return status;
}

}  // namespace qz
