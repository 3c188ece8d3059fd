#include "bincipher/record_loop.h"

#include <algorithm>
#include <span>

#include "platform/error_stop.h"
#include "platform/secure_zero.h"

namespace qz {

Geometry fileGeometry(std::uint64_t length) {
  if (length > kLongestInput) throw ErrorStop(msg::kOverflow);
  const auto blocks = recordsFor(length, kBlockSize);
  const auto records = recordsFor(length, kRecordSize);
  return {static_cast<std::int16_t>(blocks), static_cast<std::int16_t>(records)};
}

void RecordBuffers::wipe() {
  if (!input.empty()) secureZero(input.data(), input.size());
  if (!output.empty()) secureZero(output.data(), output.size());
}

namespace {

bool isZeroBlock(const Block& block) {
  std::uint8_t any = 0;
  for (const std::uint8_t byte : block) any |= byte;
  return any == 0;
}

}  // namespace

void RecordLoop::run(RecordFile& input, RecordFile& output, Geometry geometry) {
  std::int16_t blocksDone = 0;
  if (cipher.mode == Scrambling::Bit) cipher.rebuild(keys);

  const int records = geometry.records;
  const int chunk = std::max(1, chunkRecords);
  const auto chunkBytes = static_cast<std::size_t>(chunk) * kRecordSize;
  buffers.input.resize(chunkBytes);
  buffers.output.resize(chunkBytes);

  for (int first = 1; first <= records; first += chunk) {
    const int count = std::min(chunk, records - first + 1);
    const auto bytes = static_cast<std::size_t>(count) * kRecordSize;
    // Records are disjoint: reading the whole chunk before writing any of it
    // reads every record before it is written, as one record at a time does.
    const std::span<std::uint8_t> in(buffers.input.data(), bytes);
    const std::span<std::uint8_t> out(buffers.output.data(), bytes);
    input.read(static_cast<std::uint64_t>(first - 1), in);

    for (int n = 0; n < count; ++n) {
      const int r = first + n;
      if (cipher.mode == Scrambling::Character || r % 9 == 0) {
        cipher.rebuild(keys);
      }
      for (int k = 0; k < kBlocksPerRecord; ++k) {
        const std::size_t at =
            static_cast<std::size_t>(n) * kRecordSize + static_cast<std::size_t>(k) * kBlockSize;
        std::uint8_t* target = out.data() + at;
        if (blocksDone >= geometry.blocks) {
          std::fill_n(target, kBlockSize, std::uint8_t{0});
          continue;
        }
        std::copy_n(in.data() + at, kBlockSize, working.begin());
        // The zero blocks that completed the last record on encode stay zero.
        const bool trailingZero =
            r == records && direction == Direction::Decode && isZeroBlock(working);
        if (!trailingZero) cipher.transform(direction, working, keys, counts);
        std::copy_n(working.begin(), kBlockSize, target);
        ++blocksDone;
      }
    }
    output.write(static_cast<std::uint64_t>(first - 1), out);
  }
}

}  // namespace qz
