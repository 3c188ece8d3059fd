#pragma once
// The key file format: header line, count line, one seed per line, trailer.
// The header and trailer texts are the program's (KeyTexts).
//
//   <fileHeader>
//   1,7,17
//    A
//    B(1) .. B(nB)
//    C(1) .. C(nC)
//   <trailerStart>MM-DD-YYYY HH:MM:SS<trailerEnd>
//
// A file without header and count line (seeds only) is read too; the sizes
// then stay as they are.

#include <cstdint>
#include <string>
#include <vector>

#include "keys/key_set.h"
#include "keydialogue/key_texts.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace qz {

// The largest file that the format holds: 140 lines (the header, the count
// line, A, the 37 seeds that B holds at most and the 99 of C, the trailer),
// each of the 255 characters that a line read from a file has at most,
// with its CR LF: 140 x 257 = 35,980 bytes. A larger file is no key file;
// it is refused as a bad one before anything of it is read, so that a huge
// or sparse file is not read for hours. 64 KiB, nearly twice that, leaves
// room for what the reading forgives (blank lines between the values, lines
// after the trailer, NULs).
inline constexpr std::uint64_t kLargestKeyFile = 64 * 1024;

// The lines of a key file for the key set, in order.
std::vector<std::string> keyFileLines(const KeySet& keys, const KeyTexts& texts,
                                      const DateTime& now);

enum class KeyFileStatus {
  Loaded,
  BadKeyFile,      // "Bad Key File" message
  InputPastEnd,    // the file ended before all values were read
  ReadingError,    // the file ended right after the last value
};

// Reads a key set from a key file, a line at a time as the values need them;
// a file larger than kLargestKeyFile is bad unread. The key set is changed
// only when the result is Loaded; its sizes are the starting sizes of a file
// without count line.
KeyFileStatus parseKeyFile(TextInput& file, const KeyTexts& texts, KeySet& keys);
// The same for the lines of a key file held in memory.
KeyFileStatus parseKeyFile(const std::vector<std::string>& lines, const KeyTexts& texts,
                           KeySet& keys);

}  // namespace qz
