#pragma once
// OBRANDO, the suite's menu: it lists the five tasks and starts the chosen
// program in its own place.

#include <optional>
#include <string_view>

#include "platform/env.h"

namespace qz {

inline constexpr std::size_t kMenuLineLength = 63;

// The program file of a menu option; none for an option that ends the menu.
std::optional<std::string_view> menuProgram(int option);

// Shows the menu and reads the option. Options 1 to 5 start their program
// (never returning); any other whole number clears the screen and ends (0).
int runLauncher(Env& env);

}  // namespace qz
