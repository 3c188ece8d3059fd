#pragma once
// Text from outside the program shown so that it cannot send the terminal
// a control sequence: a control character shows as ^ and its letter (ESC as
// "^[", BEL as "^G", DEL as "^?") and a byte above 127 as "M-" and the
// character 128 below it (0x9B, the one-byte escape, as "M-^[").

#include <string>
#include <string_view>

namespace qz {

// Every byte outside the printable codes 32 to 126 shown so: a header line
// read from a file.
std::string visibleText(std::string_view text);

// A name typed or given by the user: the same, but for the letters of other
// scripts (UTF-8 sequences of characters from U+00A0 on), which show as
// they are. A control character of the second range (U+0080 to U+009F) in
// UTF-8, and bytes that are no UTF-8, show as visibleText shows them.
std::string visibleName(std::string_view name);

}  // namespace qz
