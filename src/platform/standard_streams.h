#pragma once
// Standard input and output where a command line names them "-": read and
// written as a file of the same kind would be, whatever the stream is (a
// pipe, a terminal, a file it was sent to). The platform's implementation
// makes them (posix/standard_streams.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qz {

// The name that stands for standard input or output on a command line.
inline constexpr std::string_view kStandardStream = "-";

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;
  // Text lines from standard input, by the rules of a text file.
  virtual std::unique_ptr<TextInput> textInput() = 0;
  // Lines ended by CR LF, to standard output.
  virtual std::unique_ptr<TextOutput> textOutput() = 0;
  // All of standard input; a failed read stops the program.
  virtual std::string readAll() = 0;
  // The records of all of standard input, read whole first so that its
  // length is known, as a file's is. More than `most` bytes stop the
  // program with "Overflow" once they are read, before anything is written.
  virtual std::unique_ptr<RecordFile> recordInput(std::size_t recordSize, std::uint64_t most) = 0;
  // Records written to standard output one after another, in order, as a
  // file's records are written from the first on. Reading is not possible.
  virtual std::unique_ptr<RecordFile> recordOutput(std::size_t recordSize) = 0;
  // Text to standard output as it is; a failed write stops the program.
  virtual void write(std::string_view text) = 0;
  // The regular file that standard output writes to, if it is one.
  virtual std::optional<FileId> outputFile() = 0;
};

// Text lines from bytes held in memory, by the rules of a text file; the
// bytes are overwritten when the input is closed or destroyed.
std::unique_ptr<TextInput> heldTextInput(std::string bytes);
// Records of the bytes held in memory, past their end zeros; not written.
std::unique_ptr<RecordFile> heldRecords(std::string bytes, std::size_t recordSize);

}  // namespace qz
