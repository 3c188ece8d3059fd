#pragma once
// SKALMOR, the secure erase: one named file is overwritten in place with
// bytes of value 255, record by record, made durable, deleted, and the
// launcher is started again.

#include <cstdint>
#include <optional>

#include "platform/erase_disk.h"
#include "platform/env.h"
#include "platform/files.h"

namespace qz {

inline constexpr std::size_t kEraseRecordSize = 128;
inline constexpr std::uint8_t kEraseFill = 0xFF;

// Records to write for a file of this many bytes (the last one whole); none
// when the count does not fit 16 bits.
std::optional<std::uint64_t> eraseRecordCount(std::uint64_t length);

// Writes the fill over records 0 .. count-1, many records per write.
void overwriteRecords(RecordFile& file, std::uint64_t count);

// The erase run. It ends by starting the launcher; an error stop ends it
// with nothing more written, deleted or started.
int runErase(Env& env, EraseDisk& disk);
int runErase(Env& env);

}  // namespace qz
