#pragma once
// Standard input and output where a command line names them "-": read and
// written as a file of the same kind would be, whatever the stream is (a
// pipe, a terminal, a file it was redirected to). Each works on a copy of
// the descriptor, so that closing it leaves the process's own in place.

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

// Text lines from standard input, by the rules of a text file.
std::unique_ptr<TextInput> standardTextInput();
// Lines ended by CR LF, to standard output.
std::unique_ptr<TextOutput> standardTextOutput();

// Text lines from bytes held in memory, by the same rules; the bytes are
// overwritten when the input is closed or destroyed.
std::unique_ptr<TextInput> heldTextInput(std::string bytes);
// All of standard input; a failed read stops the program.
std::string readStandardInput();

// The records of all of standard input, read whole first so that its length
// is known, as a file's is. More than `most` bytes stop the program with
// "Overflow" once they are read, before anything is written.
std::unique_ptr<RecordFile> standardRecordInput(std::size_t recordSize, std::uint64_t most);
// Records written to standard output one after another, in order, as a
// file's records are written from the first on. Reading is not possible.
std::unique_ptr<RecordFile> standardRecordOutput(std::size_t recordSize);

// The regular file that standard output writes to, if it is one.
std::optional<FileId> standardOutputFile();

}  // namespace qz
