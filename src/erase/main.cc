#include "erase/erase_program.h"
#include "platform/program_main.h"

int main() { return qz::programMain([](qz::Env& env) { return qz::runErase(env); }); }
