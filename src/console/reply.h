#pragma once
// The rules for one-item keyboard replies, shared by every program.
//
// - Enter alone is an empty reply: the target keeps its value.
// - Leading blanks and tabs are dropped.
// - An item that starts with a double quote is taken whole up to the closing
//   quote (blanks and commas included); only blanks may follow that quote.
// - Otherwise a comma means a second item and the reply is refused; trailing
//   blanks and tabs are dropped.
//
// Numbers: an optional sign, digits with an optional decimal point (".5",
// "5." and "5" are all numbers), and an optional exponent: E or D, an
// optional sign and digits ("1E+07", "2.5d3"). Nothing else is a number:
// thousands separators, blanks inside, trailing letters, hexadecimal forms and
// quoted items are refused. A reply of blanks only is the number 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

enum class ReplyStatus { Empty, Item, Refused };

struct ItemReply {
  ReplyStatus status = ReplyStatus::Empty;
  std::string text;
  bool quoted = false;
};

ItemReply parseItem(std::string_view line);

enum class NumberStatus { Ok, NotANumber, Overflow };

template <typename T>
struct NumberReply {
  NumberStatus status = NumberStatus::NotANumber;
  T value{};
};

// The item as a number of each kind (an empty reply gives 0; the caller
// decides whether it keeps the target instead). Single and double are the value of the
// decimal text correctly rounded; a magnitude beyond the type is Overflow.
NumberReply<float> parseSingle(const ItemReply& item);
NumberReply<double> parseDouble(const ItemReply& item);
// A 16-bit whole number: the fraction rounded to nearest, halves away from
// zero (the launcher's rule).
NumberReply<std::int16_t> parseRoundedInt16(const ItemReply& item);
// A 16-bit whole number: the fraction dropped toward the next lower whole
// number (the verifier's rule).
NumberReply<std::int16_t> parseFlooredInt16(const ItemReply& item);

}  // namespace qz
