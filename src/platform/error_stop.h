#pragma once
// How a run ends early. ErrorStop carries a condition the programs do not
// handle themselves ("File not found", "Disk full", ...): main prints it on a
// line of its own and exits with status 1. ProgramEnd is a stop whose text the
// program has already shown (a failed header check, a bad key file).

#include <stdexcept>
#include <string>

namespace qz {

class ErrorStop : public std::runtime_error {
 public:
  explicit ErrorStop(const std::string& message) : std::runtime_error(message) {}
};

class ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Exit statuses of every program of the suite.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitAlert = 2;

// Messages of the conditions the suite reports.
namespace msg {
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kBadFileName = "Bad file name";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kInputPastEnd = "Input past end";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kDeviceUnavailable = "Device unavailable";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kDeviceIoError = "Device I/O error";
inline constexpr const char* kOutOfMemory = "Out of memory";
// A reply that cannot be taken; the question is asked again.
inline constexpr const char* kRedoFromStart = "?Redo from start";
}  // namespace msg

}  // namespace qz
