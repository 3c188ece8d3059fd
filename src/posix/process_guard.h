#pragma once
// What every program does before anything else, so that nothing it holds can
// leak through the process itself.

namespace qz {

// - Core dumps off (not dumpable, core size limit 0): a dump would hold the
//   key set and the passwords in the clear.
// - Standard input, output and error, when closed, are opened on /dev/null,
//   so that no file opened later takes their number and receives screen text.
// - SIGXFSZ ignored: a write past the file-size limit then fails like one on
//   a full disk and is reported as "Disk full".
// - The handlers that restore the terminal on Ctrl-C and the like.
void guardProcess();

}  // namespace qz
