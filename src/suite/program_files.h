#pragma once
// The seven programs of the suite and their program files, as the screens
// and the starts name them ("OBRANDO.EXE"). The name without ".EXE" is how the
// user types the program and what its file in the suite folder is called.

#include <string_view>

namespace qz {

enum class SuiteProgram {
  Launcher,
  BinaryCipher,
  TextCipher,
  DocumentationIndex,
  Erase,
  ChoiceVerifier,
  SelfVerifier,
};

constexpr std::string_view programFile(SuiteProgram program) {
  switch (program) {
    case SuiteProgram::Launcher: return "OBRANDO.EXE";
    case SuiteProgram::BinaryCipher: return "KVELTAR1.EXE";
    case SuiteProgram::TextCipher: return "KVELTAR2.EXE";
    case SuiteProgram::DocumentationIndex: return "FENDRIL.EXE";
    case SuiteProgram::Erase: return "SKALMOR.EXE";
    case SuiteProgram::ChoiceVerifier: return "TRELVIK1.EXE";
    case SuiteProgram::SelfVerifier: return "TRELVIK2.EXE";
  }
  return {};
}

// The programs that read the settings themselves, as the help of the others
// names them.
inline constexpr std::string_view kSettingsReaders = "KVELTAR1 and KVELTAR2";

// "OBRANDO" for "OBRANDO.EXE".
constexpr std::string_view programName(SuiteProgram program) {
  const std::string_view file = programFile(program);
  return file.substr(0, file.size() - std::string_view(".EXE").size());
}

}  // namespace qz
