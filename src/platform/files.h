#pragma once
// Files and devices. Names are used as typed, relative to the current
// directory. "LPT1:" is the printer and "CAS1:" a cassette that is never
// there; "CON:" is handled by the programs themselves. Failures throw
// ErrorStop with the condition's message.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr std::string_view kPrinterName = "LPT1:";
inline constexpr std::string_view kCassetteName = "CAS1:";
inline constexpr std::string_view kConsoleName = "CON:";
inline constexpr const char* kPrinterSetting = "QZSUITE_PRINTER";

// The longest line a text file delivers; longer lines come in pieces.
inline constexpr std::size_t kMaxLine = 255;

// Record and block counts are 16-bit whole numbers: 32,767 at most.
inline constexpr std::uint64_t kLargestCount = 32767;

// The records of `size` bytes that hold `length` bytes, the last one in part.
constexpr std::uint64_t recordsFor(std::uint64_t length, std::uint64_t size) {
  return (length + size - 1) / size;
}

bool isDeviceName(std::string_view name);

// Identity of an open file, to tell whether two names are one file.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What a failed call was doing with the name: a name missing for reading is
// "File not found", one whose folder is missing for writing "Path not found".
enum class Access { Reading, Writing };

// The message for an errno value, as the suite reports it.
std::string errorMessage(int error, Access access);
// Stops the program with that message.
[[noreturn]] void throwFileError(int error, Access access);

class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Writes the line followed by carriage return and line feed.
  virtual void writeLine(std::string_view line) = 0;
  // Empties a file that was opened with its contents kept.
  virtual void empty() {}
  virtual std::optional<FileId> id() const { return std::nullopt; }
  // Flushes and reports any write error; a second call does nothing.
  virtual void close() = 0;
};

class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual bool atEnd() = 0;
  // The next line: it ends at CR (a LF right after it is skipped) or at a lone
  // LF, NUL bytes are dropped, and longer lines come in pieces of 255.
  // Reading at the end throws "Input past end".
  virtual std::string readLine() = 0;
  // Appends whole lines, as readLine gives them, to text (their characters
  // one after another) and the end of each in text to ends, until text holds
  // `characters` characters or more, `lines` lines have been added, or the
  // input is at its end. A read that fails throws after the lines before it.
  virtual void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                         std::size_t lines);
  // The next line, or nullopt at the end.
  virtual std::optional<std::string> nextLine() {
    if (atEnd()) return std::nullopt;
    return readLine();
  }
  virtual std::optional<FileId> id() const { return std::nullopt; }
  // The bytes a file holds, known before anything is read; nullopt for the
  // keyboard.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
  virtual void close() = 0;
};

// A file of fixed-size records, read and written by record number (from 0
// here). An existing file is never shortened, a missing one is created,
// reading past the end gives zero bytes.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual std::uint64_t length() const = 0;
  // Reads records first .. first+count-1 into out (count * record size bytes).
  virtual void read(std::uint64_t first, std::span<std::uint8_t> out) = 0;
  virtual void write(std::uint64_t first, std::span<const std::uint8_t> in) = 0;
  // Makes every write durable.
  virtual void sync() = 0;
  virtual std::optional<FileId> id() const { return std::nullopt; }
  virtual void close() = 0;
};

// A record file on a descriptor the caller opened; it closes the descriptor.
std::unique_ptr<RecordFile> recordFileOn(int fd, std::size_t recordSize, std::uint64_t length);

enum class Permissions { Normal, OwnerOnly };

// How a text output treats a regular file of its name.
enum class OutputMode {
  ReplaceWhole,  // a new file, put in the name's place when the output is closed
  InPlace,       // the file itself, created when missing, emptied only by empty()
};

// A read-only record file must exist; a writable one is created when missing.
enum class RecordAccess { ReadOnly, ReadWrite };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens the named file for writing text, or the printer. A regular file
  // (or a name that does not exist yet) is replaced whole when the output is
  // closed, and stays as it was until then; InPlace opens it where it is,
  // created when missing, and empties it only when empty() is called. A
  // device is written as it is; a folder or a pipe is "Bad file name".
  virtual std::unique_ptr<TextOutput> openTextOutput(const std::string& name,
                                                     Permissions permissions,
                                                     OutputMode mode) = 0;
  // Regular files only: a device, pipe or folder is "Bad file name".
  virtual std::unique_ptr<TextInput> openTextInput(const std::string& name) = 0;
  // Regular files only; a device or folder name is "Bad file name". A
  // writable record file is created when missing; a read-only one must exist
  // ("File not found").
  virtual std::unique_ptr<RecordFile> openRecordFile(const std::string& name,
                                                     std::size_t recordSize,
                                                     RecordAccess access) = 0;
  // Throws "File not found" unless the name opens for reading.
  virtual void requireExisting(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;
  // The file that writing to the name would reach now ("LPT1:": the printer
  // file), links followed; nullopt when there is none yet, or when it is not
  // a regular file (a device is written as it is and replaces nothing).
  virtual std::optional<FileId> identify(const std::string& /*name*/) { return std::nullopt; }
};

// The run's files that a file written at its end must not replace: a key
// file may replace the key files of the run, a log none of them.
enum class Guarded { DataFiles, DataAndKeyFiles };

// The files of one run that a key file or statistics log written at its end
// must never replace: the run's input and output, and the key files it was
// loaded from and saved to.
struct RunFiles {
  std::optional<FileId> input, output, loadedKeys, savedKeys;

  // Whether writing the name would replace one of the guarded files. The
  // printer is only added to: naming it is refused only when the printer file
  // is the input.
  bool refuses(FileSystem& files, const std::string& name, Guarded guarded) const;
};

// Shown when a key file or log is refused for that reason; the name is asked
// again.
inline constexpr std::string_view kRunFileRefused =
    " *** That is this run's Input or Output file: enter another name";

}  // namespace qz
