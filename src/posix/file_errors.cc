/*
 * Sorts errno values into the suite's few messages and pairs each message with the system's own
 * text, so that causes sharing a message can still be told apart.
 */
#include "posix/file_errors.h"

#include <cerrno>

namespace qz {

std::string errorMessage(int error, Access access) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return access == Access::Reading ? msg::kFileNotFound : "Path not found";
    case EISDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return msg::kBadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return msg::kPermissionDenied;
    case ENOSPC:
    // A used-up quota or a file-size limit counts as a full disk.
    case EDQUOT:
    case EFBIG:
      return msg::kDiskFull;
    case EMFILE:
    case ENFILE:
      return "Too many files";
    default:
      return msg::kDeviceIoError;
  }
}

ErrorStop fileError(int error, Access access) {
  return ErrorStop(errorMessage(error, access), systemReason(error));
}

void throwFileError(int error, Access access) { throw fileError(error, access); }

}  // namespace qz
