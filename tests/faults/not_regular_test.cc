// Names that are not regular files: a named pipe (with its other end held
// open or not), a character device, a link to one. As a text input or a key
// file to load they are refused with "Bad file name" at once, so that no
// read can wait or go on for ever; as an output a pipe is refused the same
// way without waiting for a reader, while a device such as /dev/null is
// written as it is. An output named before a refused input is not created.

#include <sys/stat.h>

#include "faults/replies.h"

namespace qz::faults {
namespace {

enum class Node { LonelyPipe, HeldPipe, Zero, Null, LinkToZero };

struct NotRegular {
  std::string name;
  std::string program;
  std::vector<std::string> replies;  // kNode stands for the node's name
  Node node;
  bool refused = true;          // else the run ends normally
  std::set<std::string> named;  // may change; nothing else may
};

void PrintTo(const NotRegular& c, std::ostream* os) { *os << c.name; }

const std::string kNode = "@node";

std::vector<NotRegular> cases() {
  using N = Node;
  const std::set<std::string> textOut = {"out.txt"}, binaryOut = {"out.bin"};
  return {
      // Text inputs.
      {"TextInputLonelyPipe", "KVELTAR2", text("out.txt", kNode), N::LonelyPipe, true, {}},
      {"TextInputHeldPipe", "KVELTAR2", text("out.txt", kNode), N::HeldPipe, true, {}},
      {"TextInputZero", "KVELTAR2", text("out.txt", kNode), N::Zero, true, {}},
      {"TextInputNull", "KVELTAR2", text("out.txt", kNode), N::Null, true, {}},
      {"TextInputLinkToZero", "KVELTAR2", text("out.txt", kNode), N::LinkToZero, true, {}},
      // Key files to load.
      {"TextKeyLoadLonelyPipe", "KVELTAR2", textLoad(kNode), N::LonelyPipe, true, {}},
      {"TextKeyLoadHeldPipe", "KVELTAR2", textLoad(kNode), N::HeldPipe, true, {}},
      {"TextKeyLoadZero", "KVELTAR2", textLoad(kNode), N::Zero, true, {}},
      {"BinaryKeyLoadHeldPipe", "KVELTAR1", binaryLoad(kNode), N::HeldPipe, true, {}},
      {"BinaryKeyLoadZero", "KVELTAR1", binaryLoad(kNode), N::Zero, true, {}},
      // Outputs: pipes refused, devices written.
      {"TextOutputLonelyPipe", "KVELTAR2", text(kNode, "plain.txt"), N::LonelyPipe, true, {}},
      {"TextOutputHeldPipe", "KVELTAR2", text(kNode, "plain.txt"), N::HeldPipe, true, {}},
      {"TextKeySaveLonelyPipe", "KVELTAR2", textSave(kNode), N::LonelyPipe, true, textOut},
      {"TextKeySaveHeldPipe", "KVELTAR2", textSave(kNode), N::HeldPipe, true, textOut},
      {"TextLogHeldPipe", "KVELTAR2", textLog(kNode), N::HeldPipe, true, textOut},
      {"BinaryKeySaveHeldPipe", "KVELTAR1", binarySave(kNode), N::HeldPipe, true, binaryOut},
      {"BinaryLogLonelyPipe", "KVELTAR1", binaryLog(kNode), N::LonelyPipe, true, binaryOut},
      {"TextOutputNull", "KVELTAR2", text(kNode, "plain.txt"), N::Null, false, {}},
      {"TextKeySaveNull", "KVELTAR2", textSave(kNode), N::Null, false, textOut},
      {"TextLogNull", "KVELTAR2", textLog(kNode), N::Null, false, textOut},
      {"BinaryKeySaveNull", "KVELTAR1", binarySave(kNode), N::Null, false, binaryOut},
      {"BinaryLogNull", "KVELTAR1", binaryLog(kNode), N::Null, false, binaryOut},
  };
}

class FaultNotRegular : public ::testing::TestWithParam<NotRegular> {};

TEST_P(FaultNotRegular, RefusedAtOnceOrWrittenAsItIs) {
  NotRegular c = GetParam();
  Folder folder;
  folder.write("plain.txt", "first line\r\nsecond line\r\n");
  folder.write("plain.bin", std::string(1500, 'b'));
  std::optional<Pipe> held;
  std::string node = "node";
  switch (c.node) {
    case Node::LonelyPipe:
      ASSERT_EQ(::mkfifo((folder / node).c_str(), 0644), 0);
      break;
    case Node::HeldPipe:
      held.emplace(folder, node);
      break;
    case Node::Zero:
      node = "/dev/zero";
      break;
    case Node::Null:
      node = "/dev/null";
      break;
    case Node::LinkToZero:
      fs::create_symlink("/dev/zero", folder / node);
      break;
  }
  for (auto& reply : c.replies) {
    if (reply == kNode) reply = node;
  }
  const Snapshot before = folder.shot();
  Start start = folder.start(c.program);
  start.silenceSeconds = 10;  // a read or open that waits is a hang
  const Outcome run = faults::run(start, c.replies);

  if (c.refused) {
    EXPECT_EQ(run.status, 1) << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, "Bad file name")) << tail(run.screen);
    EXPECT_EQ(run.screen.find("*** Saved"), std::string::npos);
  } else {
    EXPECT_EQ(run.status, 0) << tail(run.screen);
  }
  if (held) {
    EXPECT_FALSE(held->holdsData());
  }
  EXPECT_EQ(touchedBeyond(before, folder.shot(), c.named), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, FaultNotRegular, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::faults
