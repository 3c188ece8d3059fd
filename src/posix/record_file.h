#pragma once
// What the record files on the disk share: starting the writing out of what
// they wrote, so that the sync at the end has little left to wait for.

#include <cstdint>

namespace qz {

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
