#include "docindex/doc_index.h"
#include "platform/program_main.h"

int main() { return qz::programMain(qz::runDocumentationIndex); }
