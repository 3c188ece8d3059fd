#pragma once
// Record files on the disk: a record file on an open descriptor, and what
// every record file on the disk shares, starting the writing out of what it
// wrote, so that the sync at the end has little left to wait for.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "posix/descriptors.h"

namespace qz {

// A record file on a descriptor the caller opened; it closes the descriptor.
std::unique_ptr<RecordFile> recordFileOn(int fd, std::size_t recordSize, std::uint64_t length,
                                         SyncFunction sync = ::fsync);

// Sets the disk to work on each stretch of a file's writes once it is
// 256 KiB long: for 4 MB written 256 KiB a call, about 1 ms of sync at the
// end, where starting every 2 MiB left about 3 ms.
class EarlyWriteback {
 public:
  // The file has been written up to `end`, from where the last call left
  // it or before.
  void wrote(int fd, std::uint64_t end);

 private:
  std::uint64_t startedTo_ = 0;  // the bytes the disk was set to work on
};

}  // namespace qz
