#pragma once
// How a run ends early. ErrorStop carries a condition the programs do not
// handle themselves ("File not found", "Disk full", ...): main prints it on a
// line of its own and exits with status 1. ProgramEnd is a stop whose text the
// program has already shown (a failed header check, a bad key file).
//
// A stop that concerns a named file or device also says which one and why,
// as the usual tools do on standard error ("KVELTAR2: notes.txt: No such
// file or directory"); the screen shows the condition's message alone.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qz {

// The file or device a stop concerns, by the name the user gave it (or the
// path of a suite file), and why: the system's text for an errno, or the
// suite's own words for its refusals.
struct Concern {
  std::string name;
  std::string reason;
  bool operator==(const Concern&) const = default;
};

class ErrorStop : public std::runtime_error {
 public:
  // The reason is given where it is known; the name is attached by the
  // layer that knows it.
  explicit ErrorStop(const std::string& message, std::string reason = {})
      : std::runtime_error(message), reason_(std::move(reason)) {}

  // The file or device concerned. The first name attached stays: names are
  // attached only where the name the user gave is at hand, and a layer
  // further out has no better one to put in its place.
  ErrorStop& about(const std::string& name) {
    if (!name_) name_ = name;
    return *this;
  }

  const std::string& reason() const { return reason_; }
  // Nothing for a stop that concerns no file ("Input past end" at a
  // question); a name without a reason gives the message as its reason.
  std::optional<Concern> concern() const {
    if (!name_) return std::nullopt;
    return Concern{*name_, reason_.empty() ? std::string(what()) : reason_};
  }

 private:
  std::string reason_;
  std::optional<std::string> name_;
};

// Runs f; a stop on its way concerns the named file or device.
template <typename F>
decltype(auto) concerning(const std::string& name, F&& f) {
  try {
    return f();
  } catch (ErrorStop& stop) {
    stop.about(name);
    throw;
  }
}

class ProgramEnd {
 public:
  explicit ProgramEnd(int status, std::optional<Concern> concern = std::nullopt)
      : status_(status), concern_(std::move(concern)) {}
  int status() const { return status_; }
  const std::optional<Concern>& concern() const { return concern_; }

 private:
  int status_;
  std::optional<Concern> concern_;
};

// The system's text for an errno value ("No such file or directory").
std::string systemReason(int error);

// "5,242,880": the digits in groups of three.
std::string grouped(std::uint64_t value);

// "5,242,880 bytes, more than the 4,193,792 that encipher".
std::string tooLargeReason(std::uint64_t bytes, std::uint64_t most, std::string_view what);

// The line for standard error, "PROGRAM: NAME: reason". A name that holds
// blanks, quotes or other characters a shell would take apart is quoted as
// at a shell prompt, as is an empty one (''); its control characters show
// as visibleName shows them.
std::string concernLine(std::string_view program, const Concern& concern);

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

// The suite's own reasons for its refusals, shared by several layers.
namespace why {
inline constexpr const char* kNoName = "no name given";
inline constexpr const char* kNulInName = "the name holds a NUL character";
inline constexpr const char* kDevice = "a device, where a disk file is needed";
}  // namespace why

}  // namespace qz
