#include "platform/program_main.h"
#include "textcipher/text_program.h"

int main() { return qz::programMain(qz::runTextProgram); }
