#include "launcher/launcher.h"
#include "platform/program_main.h"

int main() { return qz::programMain(qz::runLauncher); }
