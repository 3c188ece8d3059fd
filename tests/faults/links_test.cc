// Files that another name links to. A hard link is one file under two
// names: the erase and an in-place encipherment change what both names
// show, and the erase deletes only the name given. A symbolic link is
// followed by the encipherment programs and refused by the erase.

#include <unistd.h>

#include "faults/replies.h"

namespace qz::faults {
namespace {

const std::string kPlain(1500, 'p');

// What the same run makes of the file under a name of its own.
std::string enciphered() {
  Folder scratch;
  scratch.write("plain.bin", kPlain);
  EXPECT_EQ(scratch.run("KVELTAR1", binary("plain.bin", "plain.bin")).status, 0);
  return scratch.read("plain.bin");
}

TEST(FaultLinks, EraseThroughAHardLinkFillsTheFileForBothNames) {
  Folder folder;
  folder.write("a.txt", std::string(300, 'a'));
  fs::create_hard_link(folder / "a.txt", folder / "b.txt");
  const Snapshot before = folder.shot();
  const Outcome run = folder.run("SKALMOR", erase("a.txt"));
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_FALSE(folder.has("a.txt"));
  EXPECT_EQ(folder.read("b.txt"), std::string(384, '\xff'));
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"a.txt", "b.txt"}), std::set<std::string>{});
}

TEST(FaultLinks, EraseRefusesSymbolicLinks) {
  struct Case {
    std::string link, target;
  };
  for (const Case& c : {Case{"to-file", "target.txt"}, Case{"to-folder", "sub"},
                        Case{"dangling", "missing.txt"}, Case{"to-self", "to-self"}}) {
    Folder folder;
    folder.write("target.txt", "keep me");
    fs::create_directory(folder / "sub");
    fs::create_symlink(c.target, folder / c.link);
    const Snapshot before = folder.shot();
    const Outcome run = folder.run("SKALMOR", erase(c.link));
    EXPECT_EQ(run.status, 1) << c.link;
    EXPECT_TRUE(endsWithStop(run.screen, "Bad file name")) << c.link << tail(run.screen);
    EXPECT_EQ(touchedBeyond(before, folder.shot()), std::set<std::string>{}) << c.link;
  }
}

// In place under one name, or output and input as two names of one file:
// either way the file is enciphered record by record where it is.
TEST(FaultLinks, InPlaceThroughAHardLinkChangesBothNames) {
  struct Case {
    std::string output, input;
  };
  for (const Case& c : {Case{"a.bin", "a.bin"}, Case{"a.bin", "b.bin"}, Case{"b.bin", "a.bin"}}) {
    Folder folder;
    folder.write("a.bin", kPlain);
    fs::create_hard_link(folder / "a.bin", folder / "b.bin");
    const Snapshot before = folder.shot();
    const Outcome run = folder.run("KVELTAR1", binary(c.output, c.input));
    EXPECT_EQ(run.status, 0) << tail(run.screen);
    EXPECT_TRUE(sameBytes(folder.read("a.bin"), enciphered())) << c.output << " " << c.input;
    EXPECT_EQ(fs::hard_link_count(folder / "b.bin"), 2u);
    EXPECT_EQ(folder.read("b.bin"), folder.read("a.bin"));
    EXPECT_EQ(touchedBeyond(before, folder.shot(), {"a.bin", "b.bin"}), std::set<std::string>{});
  }
}

TEST(FaultLinks, InPlaceThroughASymbolicLinkChangesTheTarget) {
  Folder folder;
  folder.write("a.bin", kPlain);
  fs::create_symlink("a.bin", folder / "link.bin");
  const Snapshot before = folder.shot();
  const Outcome run = folder.run("KVELTAR1", binary("link.bin", "link.bin"));
  EXPECT_EQ(run.status, 0) << tail(run.screen);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.bin")));
  EXPECT_TRUE(sameBytes(folder.read("a.bin"), enciphered()));
  EXPECT_EQ(touchedBeyond(before, folder.shot(), {"a.bin"}), std::set<std::string>{});
}

// Two names of one file are the same file to the text program: it asks for
// another input and changes nothing meanwhile. The output then replaces the
// file its name leads to: through a symbolic link both names show the new
// file, while another hard link keeps the old one.
TEST(FaultLinks, TextProgramKnowsTwoNamesOfOneFile) {
  for (const std::string kind : {"hard", "symbolic"}) {
    Folder folder;
    folder.write("a.txt", "first line\r\n");
    folder.write("plain.txt", "other line\r\n");
    if (kind == "hard") {
      fs::create_hard_link(folder / "a.txt", folder / "b.txt");
    } else {
      fs::create_symlink("a.txt", folder / "b.txt");
    }
    Session session(folder.start("KVELTAR2"));
    for (const auto& reply : textStart() + std::vector<std::string>{"a.txt", "b.txt"})
      session.reply(reply);
    ASSERT_TRUE(session.waitUntilShown(" *** Input and Output are the same file")) << kind;
    EXPECT_EQ(folder.read("a.txt"), "first line\r\n") << kind;
    for (const auto& reply : {"plain.txt", "e", "n", "n"}) session.reply(reply);
    EXPECT_EQ(session.finish(), 0) << kind << tail(session.screen());
    EXPECT_TRUE(folder.read("a.txt").starts_with("V1.53 KVELTAR2 ENCODED")) << kind;
    EXPECT_EQ(folder.read("b.txt"), kind == "hard" ? "first line\r\n" : folder.read("a.txt"))
        << kind;
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(folder / "b.txt")), kind == "symbolic");
  }
}

}  // namespace
}  // namespace qz::faults
