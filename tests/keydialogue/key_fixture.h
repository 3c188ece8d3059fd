#pragma once
// A key management instance on a scripted terminal, for either program's
// texts, and the screen pieces that many key dialogues share, written out
// from the product's own texts.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "bincipher/program_texts.h"
#include "console/dialogue.h"
#include "keydialogue/key_entry.h"
#include "keydialogue/key_texts.h"
#include "support/test_env.h"
#include "textcipher/program_texts.h"

namespace qz::keytest {

struct Program {
  const char* name;
  const DialogueTexts* dialogue;
  const KeyTexts* keys;
};

inline const Program kText{"KVELTAR2", &kTextDialogue, &kTextKeys};
inline const Program kBinary{"KVELTAR1", &kBinaryDialogue, &kBinaryKeys};

inline void PrintTo(const Program* p, std::ostream* os) { *os << p->name; }

// A reply as a test name: letters and digits kept, anything else "_".
inline std::string replyName(const std::string& reply) {
  if (reply.empty()) return "Empty";
  std::string out = "Reply";
  for (const char c : reply) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

struct KeyFixture {
  explicit KeyFixture(const Program& program = kText, bool colour = false, bool clear = false)
      : dialogue(t.env, *program.dialogue), entry(dialogue, *program.keys, material) {
    dialogue.colourFlag = colour;
    dialogue.clearScreenFlag = clear;
  }

  void replies(const std::vector<std::string>& lines) {
    for (const auto& l : lines) t.terminal.reply(l);
  }
  const std::string& screen() const { return t.terminal.transcript(); }

  testing::TestEnv t;
  Dialogue dialogue;
  KeyMaterial material;
  KeyEntry entry;
};

// The title screen: the rule line and its empty lines (or the clear screen),
// the banner and two empty lines.
inline std::string titleScreen(const Program& p, bool clear = false) {
  const bool binary = p.keys == &kBinaryKeys;
  const std::string banner = binary ? "Q Z   C o m p u t e r   S e c u r i t y    V1.53   KVELTAR1"
                                    : "Q Z   C o m p u t e r   S e c u r i t y    V1.53 KVELTAR2";
  const std::string top = clear ? "{CLS}" : "\n" + std::string(binary ? 59 : 78, '.') + "\n\n";
  return top + banner + "\n\n\n";
}

// The pause with Enter typed.
inline const std::string kPauseScreen = "\n\n <PAUSE> Press Enter to Continue \n";

// The seeds of B(1..nB) and C(1..nC), in order, for comparisons.
inline std::vector<std::uint64_t> groupB(const KeySet& k) {
  return {k.b.begin() + 1, k.b.begin() + 1 + k.nB};
}
inline std::vector<std::uint64_t> groupC(const KeySet& k) {
  return {k.c.begin() + 1, k.c.begin() + 1 + k.nC};
}

inline void expectSameKeys(const KeySet& x, const KeySet& y) {
  EXPECT_EQ(x.nB, y.nB);
  EXPECT_EQ(x.nC, y.nC);
  EXPECT_EQ(x.a, y.a);
  EXPECT_EQ(groupB(x), groupB(y));
  EXPECT_EQ(groupC(x), groupC(y));
}

}  // namespace qz::keytest
