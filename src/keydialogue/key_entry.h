#pragma once
// Key management in the dialogue: the key entry dialogue (key type, security
// level, and the entry they select), key file load and save, and the key
// display. One instance per run of an encipherment program.

#include <cstdint>
#include <string>

#include "console/dialogue.h"
#include "keys/key_set.h"
#include "keydialogue/key_texts.h"
#include "platform/files.h"

namespace qz {

// Everything secret that key management holds; wiped at the end of the run.
struct KeyMaterial {
  KeySet keys;
  float fractionalSeed = 0;
  float number = 0;             // the number of the last number entry
  float scaled = 0;             // its scaled value y
  std::uint64_t passwordSum = 0;
  std::string password;         // the last password typed

  void wipe();
};

// The key groups of the HIGH password entry: one password each, for the seed
// A or for the seeds of B or C.
enum class PasswordGroup { A, B, C };

class KeyEntry {
 public:
  KeyEntry(Dialogue& dialogue, const KeyTexts& texts, KeyMaterial& material)
      : d_(dialogue), texts_(texts), m_(material) {}

  // Asks the key type and the security level and fills the key set.
  void keyEntryDialogue();
  // Loads the key set from a key file; a bad file ends the program.
  void loadKeyFile();
  // Saves the key set as it is now, never over the run's input or output.
  void saveKeyFile();
  // The same without the questions, the confirmation and the pause: the
  // load from the named file (a bad file shows its message and ends the
  // program), the save to the named file (the caller has kept it from the
  // run's input and output).
  void loadKeyFile(const std::string& name);
  void saveKeyFile(const std::string& name);
  // "*** Saved  25  Keys to NAME Successfully".
  void confirmSaved(const std::string& name);
  // Whether saving to the name would replace the key file the run loaded.
  bool replacesLoadedKeys(const std::string& name);
  // The run's files, which the program fills in; the load and the save add
  // the key files.
  RunFiles runFiles;
  // Shows the key set and waits for Enter.
  void keyDisplay();

  // The pieces of the dialogue, for the tests.
  void highNumericEntry();
  float numberEntry(int k);
  float lowPasswordEntry(int k);
  void highPasswordEntry(PasswordGroup group);
  void rangeErrorLine(std::string_view message);

 private:
  // Stores (or, for a second line, appends) a typed password and clears the
  // typed copy.
  void takePassword(std::string typed, bool append = false);

  Dialogue& d_;
  const KeyTexts& texts_;
  KeyMaterial& m_;
};

}  // namespace qz
