#pragma once
// Everything a program of the suite needs from the platform, passed
// explicitly into its run.

#include <filesystem>

namespace qz {

class Terminal;
class Clock;
class FileSystem;
class ProgramStarter;
class EndingSignals;

struct Env {
  Terminal& terminal;
  Clock& clock;
  FileSystem& files;
  ProgramStarter& starter;
  EndingSignals& signals;
  std::filesystem::path suiteDirectory;
  // How many threads the ciphers may use, the caller's among them (1: no
  // other is started); read once from the setting when the program starts.
  int threads = 1;
};

}  // namespace qz
