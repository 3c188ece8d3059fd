#pragma once
// Everything a program of the suite needs from the platform, passed
// explicitly into its run.

#include <filesystem>

namespace qz {

class Terminal;
class Clock;
class FileSystem;
class ProgramStarter;

struct Env {
  Terminal& terminal;
  Clock& clock;
  FileSystem& files;
  ProgramStarter& starter;
  std::filesystem::path suiteDirectory;
};

}  // namespace qz
