/*
 * Checks the terminal escape sequence that ansiColours returns for pairs of IBM foreground and
 * background numbers.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// IBM text-mode colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey, 8-15 bright, +16 blinking; backgrounds modulo 8.
TEST(AnsiColours, IbmNumbersToSgr) {
  struct Case {
    int foreground, background;
    const char* sgr;
  };
  // The two numberings order colours differently: IBM blue is 1, SGR blue ends in 4. Thus 15 on 9
  // gives 97 and, as 9 modulo 8 is 1, 44. Foreground 20 is 16 + 4, blinking red. Grey on black
  // gives just the reset.
  for (const Case& c : {Case{7, 0, "\x1b[0m"}, Case{23, 0, "\x1b[0;5m"},
                        Case{15, 9, "\x1b[0;97;44m"}, Case{15, 1, "\x1b[0;97;44m"},
                        Case{20, 0, "\x1b[0;5;31;40m"}, Case{13, 0, "\x1b[0;95;40m"},
                        Case{10, 9, "\x1b[0;92;44m"}, Case{11, 9, "\x1b[0;96;44m"},
                        Case{12, 9, "\x1b[0;91;44m"}, Case{14, 9, "\x1b[0;93;44m"},
                        Case{1, 7, "\x1b[0;34;47m"}, Case{6, 2, "\x1b[0;33;42m"},
                        Case{3, 5, "\x1b[0;36;45m"}, Case{0, 15, "\x1b[0;30;47m"},
                        Case{7, 4, "\x1b[0;37;41m"}}) {
    EXPECT_EQ(ansiColours(c.foreground, c.background), c.sgr) << c.foreground << "," << c.background;
  }
}

}  // namespace
}  // namespace qz
