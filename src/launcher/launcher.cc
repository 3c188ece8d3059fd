#include "launcher/launcher.h"

#include <array>
#include <string>

#include "console/reply.h"
#include "console/small_dialogue.h"
#include "platform/error_stop.h"
#include "platform/launch.h"
#include "platform/terminal.h"

namespace qz {

namespace {

// Each is shown padded with blanks to the full menu width.
constexpr std::array<std::string_view, 19> kMenu = {
    "  -------> QZ Security by Encipherment <-------",
    "",
    "",
    "  Options:       IBM PC-DOS  8 0 8 8  Version",
    "",
    "   (1) SuperEncipherment of Binary FILES resulting in",
    "       binary FILES. This data will contain non-printable",
    "       characters. Read files as Sectors. No Console input.",
    "",
    "   (2) SuperEncipherment of Printable data input from files",
    "       or Console. The output is always printable and is",
    "       line-oriented; using carriage returns <CR>. The",
    "       output may go to the printer, a file, or the console.",
    "",
    "   (3) Documentation/Help screen",
    "   (4) Securely Delete & Erase a file; and its data",
    "   (5) Verify Security Integrity; Tamper proof checking",
    "",
    "   (9) - - - EXIT / STOP / END of Menu",
};

constexpr std::array<std::string_view, 5> kPrograms = {
    "KVELTAR1.EXE", "KVELTAR2.EXE", "FENDRIL.EXE", "SKALMOR.EXE", "TRELVIK1.EXE",
};

constexpr std::string_view kPrompt = " Enter Which Option NUMBER ====> ";

// The option as a 16-bit whole number; refused replies ask again.
int readOption(Env& env) {
  for (;;) {
    const ItemReply item = parseItem(askLine(env, kPrompt));
    const NumberReply<std::int16_t> number = parseRoundedInt16(item);
    if (number.status == NumberStatus::Ok) return number.value;
    if (number.status == NumberStatus::Overflow) showLine(env, msg::kOverflow);
    showLine(env, msg::kRedoFromStart);
  }
}

}  // namespace

std::optional<std::string_view> menuProgram(int option) {
  if (option < 1 || option > static_cast<int>(kPrograms.size())) return std::nullopt;
  return kPrograms[static_cast<std::size_t>(option - 1)];
}

int runLauncher(Env& env) {
  env.terminal.clearScreen();
  for (const std::string_view text : kMenu) {
    std::string line(text);
    line.resize(kMenuLineLength, ' ');
    showLine(env, line);
  }
  showLine(env, " ");
  const int option = readOption(env);
  if (const auto program = menuProgram(option)) env.starter.start(*program);
  env.terminal.clearScreen();
  return kExitNormal;
}

}  // namespace qz
