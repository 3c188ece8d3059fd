#pragma once
// Files and devices. Names are used as typed, relative to the current
// directory. "LPT1:" is the printer and "CAS1:" a cassette that is never
// there; "CON:" is handled by the programs themselves. Failures throw
// ErrorStop with the condition's message.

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

// Identity of a file, to tell whether two names are one file: the two
// numbers by which the file system knows it (its volume, and the file on
// that volume), given by the file system and only ever compared. The
// default is no file's.
class FileId {
 public:
  constexpr FileId() = default;
  constexpr FileId(std::uint64_t volume, std::uint64_t file) : volume_(volume), file_(file) {}
  bool operator==(const FileId&) const = default;

 private:
  std::uint64_t volume_ = 0;
  std::uint64_t file_ = 0;
};

class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Writes the line followed by carriage return and line feed.
  virtual void writeLine(std::string_view line) = 0;
  // Many lines at once, laid out as written: line i is text[start[i],
  // start[i + 1] - 2), and CR LF follows each. By default one writeLine each.
  virtual void writeLines(std::string_view text, std::span<const std::uint32_t> start) {
    for (std::size_t i = 0; i + 1 < start.size(); ++i) writeLine(text.substr(start[i], start[i + 1] - 2 - start[i]));
  }
  // The file the lines go to: for a replacement the new file, which has the
  // name once the output is closed.
  virtual std::optional<FileId> id() const { return std::nullopt; }
  // Flushes and reports any write error (a replacement then takes the name);
  // a second call does nothing. An output destroyed unclosed leaves the name
  // as it was.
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
  // The stream's bytes as they are, from where the lines read so far end, for
  // a caller that cuts the lines itself by the same rules: how many were put
  // in out, 0 at the end. nullopt: this input gives lines only.
  virtual std::optional<std::size_t> readBytes(std::span<char> /*out*/) { return std::nullopt; }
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
  // Secures room for the file to be `length` bytes long, so that writes
  // within it cannot fail for want of space; a failure leaves the file as it
  // was. Nothing to do where writes never run out of room.
  virtual void reserve(std::uint64_t /*length*/) {}
  // Makes every write durable.
  virtual void sync() = 0;
  // The file's length on the disk now, which another program may have
  // changed since it was opened; nullopt where no other can.
  virtual std::optional<std::uint64_t> lengthNow() const { return std::nullopt; }
  virtual std::optional<FileId> id() const { return std::nullopt; }
  // A replacement takes the name here; an unclosed one leaves the name as it was.
  virtual void close() = 0;
  // A replacement may leave the freeing of a large file that it replaces
  // (which may wait on the disk) to a thread of its own, which the program's
  // end waits for: for a caller that may start threads.
  virtual void freeReplacedOnAThread() {}
};

// The permission bits of a file written whole.
enum class Permissions {
  Normal,            // new: 0644 less the umask; replacing a file: that file's bits
  OwnerOnly,         // 0600 always (a key file: the keys in the clear)
  OwnerOnlyWhenNew,  // new: 0600; replacing a file: that file's bits (a log)
};

// How long a text output that replaces a regular file is written, and so what
// an ending signal (Ctrl-C, SIGTERM, ...) meanwhile does. Either way the name
// holds the old file until the output is closed.
enum class OutputMode {
  ReplaceWhole,     // at once (a key file, a log): the signal waits until it is in place or gone
  ReplaceStreamed,  // through a run (an output): the signal removes the new file and ends the run
};

// A read-only record file must exist; a read-write one is the file itself,
// created when missing; a replacing one is a new file that replaces the
// name's file when closed.
enum class RecordAccess { ReadOnly, ReadWrite, ReplaceWhole };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens the named file for writing text, or the printer. A regular file
  // (or a name that does not exist yet) is replaced whole when the output is
  // closed, and stays as it was until then. A device is written as it is; a
  // folder or a pipe is "Bad file name".
  virtual std::unique_ptr<TextOutput> openTextOutput(const std::string& name,
                                                     Permissions permissions,
                                                     OutputMode mode) = 0;
  // Regular files only: a device, pipe or folder is "Bad file name".
  virtual std::unique_ptr<TextInput> openTextInput(const std::string& name) = 0;
  // Regular files only; a device or folder name is "Bad file name". A
  // read-write record file is created when missing, and is this run's alone
  // while open: one that another run is rewriting is "Permission denied". A
  // read-only one must exist ("File not found"); a replacing one has the
  // bits of Normal.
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
  // Whether two names lead (links followed) to one file: the same regular
  // file, or, where neither leads to a file yet, one name in one folder.
  virtual bool sameFile(const std::string& a, const std::string& b) {
    const auto file = identify(a);
    return file && file == identify(b);
  }
};

// The run's files that a file written at its end must not replace: a key
// file may replace the key files of the run, a log none of them.
enum class Guarded { DataFiles, DataAndKeyFiles };

// The files of one run that a key file or statistics log written at its end
// must never replace: the run's input and output, and the key files it was
// loaded from and saved to.
struct RunFiles {
  std::optional<FileId> input, output, loadedKeys, savedKeys;
  // The output was printed: more printed beside it is no loss.
  bool outputPrinted = false;

  // Whether writing the name would replace one of the guarded files, or
  // (the printer, which is only added to) write into the run's input, or
  // into its output under the output's own name.
  bool refuses(FileSystem& files, const std::string& name, Guarded guarded) const;
};

// Shown when a key file or log is refused for that reason; the name is asked
// again.
inline constexpr std::string_view kRunFileRefused =
    " *** That is this run's Input or Output file: enter another name";

}  // namespace qz
