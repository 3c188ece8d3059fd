// Symbolic links in a shared folder such as /tmp (sticky, and open to all
// for writing). Anyone may make a link there, so another user's link
// `report.txt` that leads to the user's own `precious.txt` would have a run
// with output `report.txt` replace that file, or make one where the link's
// owner chose. As the system does for them (fs.protected_symlinks), such a
// link is followed only when it is the user's own or the folder owner's:
// otherwise the name is refused as one that cannot be written ("Permission
// denied", and standard error says why), and the file the link leads to is
// untouched. The runs are the user's (root here); another user's link is
// made by root, and the tests skip elsewhere.

#include <sys/stat.h>
#include <unistd.h>

#include "faults/replies.h"

namespace qz::faults {
namespace {

constexpr uid_t kUser = 0;
constexpr uid_t kSomeoneElse = 4321;
const std::string kPrecious = "the user's own precious lines\r\n";
const std::string kRefused =
    ": shared/report: a symbolic link of another user in a sticky folder that all may write to, "
    "which is not followed\n";

// Who owns the shared folder and the link, the folder's bits and where the
// link leads.
struct Sharing {
  std::string label;
  mode_t folderBits = 01777;
  uid_t folderOwner = kUser;
  uid_t linkOwner = kSomeoneElse;
  std::string leadsTo = "../precious.txt";
  bool followed = false;
};

// What a run writes to the name: an output, a key file, a log.
struct Writer {
  std::string label;
  std::string program;
  std::vector<std::string> replies;
  std::set<std::string> named;  // what the run writes besides
};

void PrintTo(const Sharing& s, std::ostream* os) { *os << s.label; }
void PrintTo(const Writer& w, std::ostream* os) { *os << w.label; }

const std::vector<Sharing> kSharings = {
    {"AnotherUsersLink"},
    {"AnotherUsersLinkToNoFile", 01777, kUser, kSomeoneElse, "../made.txt"},
    {"AnotherUsersLinkFromAbove", 01777, kUser, kSomeoneElse, "@folder/precious.txt"},
    {"TheUsersOwnLink", 01777, kUser, kUser, "../precious.txt", true},
    {"TheFolderOwnersLink", 01777, kSomeoneElse, kSomeoneElse, "../precious.txt", true},
    {"AFolderNotSticky", 0777, kUser, kSomeoneElse, "../precious.txt", true},
    {"AStickyFolderNotOpenToAll", 01775, kUser, kSomeoneElse, "../precious.txt", true},
};

const std::vector<Writer> kWriters = {
    {"TextOutput", "KVELTAR2", text("shared/report", "plain.txt"), {}},
    {"TextKeyFile", "KVELTAR2", textSave("shared/report"), {"out.txt"}},
    {"TextLog", "KVELTAR2", textLog("shared/report"), {"out.txt"}},
    {"BinaryOutput", "KVELTAR1", binary("shared/report", "plain.bin"), {}},
    {"BinaryKeyFile", "KVELTAR1", binarySave("shared/report"), {"out.bin"}},
};

class SharedFolderLinks : public ::testing::TestWithParam<std::tuple<Sharing, Writer>> {};

TEST_P(SharedFolderLinks, AreFollowedOnlyAsTheSystemFollowsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's link can be made by root only";
  const auto& [s, w] = GetParam();
  Folder folder;
  folder.write("plain.txt", "plain text\r\n");
  folder.write("plain.bin", std::string(700, 'b'));
  folder.write("precious.txt", kPrecious);
  fs::create_directory(folder / "shared");
  std::string leadsTo = s.leadsTo;
  if (leadsTo.starts_with("@folder")) leadsTo.replace(0, 7, folder.path().string());
  fs::create_symlink(leadsTo, folder / "shared/report");
  ASSERT_EQ(::lchown((folder / "shared/report").c_str(), s.linkOwner, s.linkOwner), 0);
  ASSERT_EQ(::chown((folder / "shared").c_str(), s.folderOwner, s.folderOwner), 0);
  ASSERT_EQ(::chmod((folder / "shared").c_str(), s.folderBits), 0);
  const Snapshot before = folder.shot();

  const Outcome run = folder.run(w.program, w.replies);

  std::set<std::string> named = w.named;
  if (s.followed) {
    EXPECT_EQ(run.status, 0) << tail(run.screen);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(folder.read("precious.txt"), kPrecious);
    named.insert("precious.txt");
  } else {
    EXPECT_EQ(run.status, 1) << tail(run.screen);
    EXPECT_TRUE(endsWithStop(run.screen, "Permission denied")) << tail(run.screen);
    EXPECT_EQ(run.errors, w.program + kRefused);
    EXPECT_EQ(folder.read("precious.txt"), kPrecious);
  }
  EXPECT_EQ(touchedBeyond(before, folder.shot(), named), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Links, SharedFolderLinks,
                         ::testing::Combine(::testing::ValuesIn(kSharings), ::testing::ValuesIn(kWriters)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).label;
                         });

}  // namespace
}  // namespace qz::faults
