/*
 * Asks, without waiting, for an exclusive lock on a whole open file, and sorts each errno of a
 * refusal into a stop or a return without the lock.
 */
#include "posix/rewrite_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "posix/file_errors.h"
#include "run/error_stop.h"
#include "platform/files.h"

namespace qz {

void lockForRewrite(int fd) {
  // The empty braces zero l_pid too, which F_OFD_SETLK demands.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  int result = 0;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return;
  switch (errno) {
    case EAGAIN:
    case EACCES:
      throw ErrorStop(msg::kPermissionDenied,
                      "locked: another run of the suite is rewriting it, or another program holds it");
    case ENOLCK:
    case EINVAL:
      return;
    default:
      throwFileError(errno, Access::Writing);
  }
}

}  // namespace qz
