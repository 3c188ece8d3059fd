#pragma once
// SKALMOR, the secure erase: one named file is overwritten in place with
// bytes of value 255, record by record, made durable, deleted, and the
// launcher is started again.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/erase_disk.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/program_main.h"
#include "run/messages.h"

namespace qz {

inline constexpr std::size_t kEraseRecordSize = 128;
inline constexpr std::uint8_t kEraseFill = 0xFF;

// Records to write for a file of this many bytes (the last one whole); none
// when the count does not fit 16 bits.
std::optional<std::uint64_t> eraseRecordCount(std::uint64_t length);

// Writes the fill over records 0 .. count-1, many records per write.
void overwriteRecords(RecordFile& file, std::uint64_t count);

// Overwrites the named file, makes it durable and closes it, before it is
// deleted: the bytes erased. A file too large is refused before anything
// is written.
std::uint64_t eraseFile(EraseDisk& disk, const std::string& name);

// The erase run. It ends by starting the launcher; an error stop ends it
// with nothing more written, deleted or started.
int runErase(Env& env, EraseDisk& disk);
int runErase(Env& env);

// The command-line form, SKALMOR FILE...: each file erased and deleted in
// turn with the same refusals, nothing shown on success; a file that cannot
// be erased is reported and the others go on. No launcher is started.
int runEraseFiles(const std::vector<std::string>& names, EraseDisk& disk, const Messages& messages);
int runEraseCommand(std::span<const char* const> arguments, const CommandContext& context);

}  // namespace qz
