#include "erase/erase_program.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/numeric_text.h"
#include "console/screen.h"
#include "platform/error_stop.h"
#include "platform/launch.h"
#include "platform/visible_text.h"
#include "suite/program_files.h"

namespace qz {

namespace {

// 512 records per write call.
constexpr std::size_t kChunkRecords = 512;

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
    const std::uint64_t records = std::min<std::uint64_t>(kChunkRecords, count - first);
    file.write(first, std::span<const std::uint8_t>(chunk.data(), records * kEraseRecordSize));
  }
}

int runErase(Env& env, EraseDisk& disk) {
  Screen screen(env.terminal);
  screen.printLine(" SKALMOR:    Zero out and Delete/Erase files");
  screen.blankLines(3);
  const std::string name = screen.askItem("Enter File to be Erased/Deleted ");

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

  const auto erased = static_cast<std::int64_t>(*count * kEraseRecordSize);
  screen.printLine(" Erased " + numericText(erased) + " bytes of file: " + visibleName(name));
  disk.remove(name);
  screen.printLine(" File " + visibleName(name) + " Zeroed and Deleted /Erased");
  screen.blankLines(2);
  screen.askItem(" <PAUSE> Press ENTER to Continue ");
  env.starter.start(programFile(SuiteProgram::Launcher));
  return kExitNormal;  // not reached: the launcher takes this program's place
}

int runErase(Env& env) {
  RegularFileDisk disk;
  return runErase(env, disk);
}

}  // namespace qz
