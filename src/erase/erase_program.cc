#include "erase/erase_program.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/numeric_text.h"
#include "console/screen.h"
#include "platform/launch.h"
#include "run/error_stop.h"
#include "run/messages.h"
#include "run/visible_text.h"
#include "suite/program_files.h"

namespace qz {

namespace {

// 512 records per write call.
constexpr std::size_t kChunkRecords = 512;

// One block of 65536 bytes (512 records of 128), filled on the first call and shared by all later
// ones.
const std::array<std::uint8_t, kChunkRecords * kEraseRecordSize>& fillChunk() {
  static const auto chunk = [] {
    std::array<std::uint8_t, kChunkRecords * kEraseRecordSize> bytes{};
    bytes.fill(kEraseFill);
    return bytes;
  }();
  return chunk;
}

}  // namespace

std::optional<std::uint64_t> eraseRecordCount(std::uint64_t length) {
  const std::uint64_t count = recordsFor(length, kEraseRecordSize);
  if (count > kLargestCount) return std::nullopt;
  return count;
}

void overwriteRecords(RecordFile& file, std::uint64_t count) {
  const auto& chunk = fillChunk();
  for (std::uint64_t first = 0; first < count; first += kChunkRecords) {
    // The last write is cut to what remains: a count of 1000 gives 512 records from 0, then 488
    // from 512. The loop condition keeps first below count, so the unsigned subtraction cannot
    // wrap.
    const std::uint64_t records = std::min<std::uint64_t>(kChunkRecords, count - first);
    file.write(first, std::span<const std::uint8_t>(chunk.data(), records * kEraseRecordSize));
  }
}

std::uint64_t eraseFile(EraseDisk& disk, const std::string& name) {
  const auto file = disk.openExisting(name, kEraseRecordSize);
  const auto count = eraseRecordCount(file->length());
  if (!count) {  // before anything is written
    throw ErrorStop(msg::kOverflow, tooLargeReason(file->length(), kLargestCount * kEraseRecordSize,
                                                   "that are erased"))
        .about(name);
  }
  overwriteRecords(*file, *count);
  // The overwrite must be on the disk before the name goes.
  file->sync();
  file->close();
  return *count * kEraseRecordSize;
}

int runErase(Env& env, EraseDisk& disk) {
  Screen screen(env.terminal);
  screen.printLine(" SKALMOR:    Zero out and Delete/Erase files");
  screen.blankLines(3);
  const std::string name = screen.askItem("Enter File to be Erased/Deleted ");

  const auto erased = static_cast<std::int64_t>(eraseFile(disk, name));
  screen.printLine(" Erased " + numericText(erased) + " bytes of file: " + visibleName(name));
  disk.remove(name);
  screen.printLine(" File " + visibleName(name) + " Zeroed and Deleted /Erased");
  screen.blankLines(2);
  screen.askItem(" <PAUSE> Press ENTER to Continue ");
  env.starter.start(programFile(SuiteProgram::Launcher));
  return kExitNormal;  // not reached: the launcher takes this program's place
}

int runEraseFiles(const std::vector<std::string>& names, EraseDisk& disk, const Messages& messages) {
  int status = kExitNormal;
  for (const std::string& name : names) {
    try {
      eraseFile(disk, name);
      disk.remove(name);
    } catch (...) {
      status = messages.stop(std::current_exception(), name);
    }
  }
  return status;
}

int runEraseCommand(std::span<const char* const> arguments, const CommandContext& context) {
  const Messages& messages = context.messages;
  std::vector<std::string> names;
  bool optionsEnded = false;
  for (const std::string_view word : arguments) {
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word.front() == '-') {
      messages.usage("unknown option '" + std::string(word) + "'", usageText(context.info));
      return kExitError;
    } else {
      names.emplace_back(word);
    }
  }
  if (names.empty()) {
    messages.usage("a FILE is needed", usageText(context.info));
    return kExitError;
  }
  const auto disk = realEraseDisk();
  return runEraseFiles(names, *disk, messages);
}

int runErase(Env& env) {
  const auto disk = realEraseDisk();
  return runErase(env, *disk);
}

}  // namespace qz
