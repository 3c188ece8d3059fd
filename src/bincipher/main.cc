#include "bincipher/binary_program.h"
#include "platform/program_main.h"

int main() { return qz::programMain(qz::runBinaryProgram); }
