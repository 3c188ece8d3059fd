/*
 * Supplies the scripted replies, key files, pipes and screen checks that the fault tests share,
 * and registers a check spanning the whole test program. That check takes a snapshot of the suite
 * folder before the first test and compares it after the last. Reply builders put fixed start-up
 * answers before a generated run of numbers. The colour checks walk a screen's escape sequences
 * with one shared pattern.
 */
#include "faults/fault_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

namespace qz::faults {

namespace {

// No program of the suite writes beside itself.
class SuiteFolderUntouched : public ::testing::Environment {
 public:
  void SetUp() override { before_ = snapshot(QZ_SUITE_DIR); }
  void TearDown() override {
    EXPECT_EQ(touchedBeyond(before_, snapshot(QZ_SUITE_DIR)), std::set<std::string>{});
  }

 private:
  Snapshot before_;
};

// Initialising this constant registers the check before main runs the tests; googletest then owns
// and deletes the object.
[[maybe_unused]] ::testing::Environment* const kSuiteCheck =
    ::testing::AddGlobalTestEnvironment(new SuiteFolderUntouched);

const std::regex& colourSequence() {
  // Static because a regex iterator keeps a pointer to its pattern, which must outlive the loop.
  static const std::regex sgr("\x1b\\[[0-9;]*m");
  return sgr;
}

}  // namespace

Pipe::Pipe(const Folder& folder, const std::string& name) {
  const fs::path path = folder / name;
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

void Pipe::write(const std::string& bytes) {
  // The descriptor is blocking, so bytes beyond the pipe's free room would make the test wait here
  // for a reader.
  ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool Pipe::holdsData() const {
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout only looks: it neither waits nor consumes bytes.
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void Pipe::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless, as when the destructor follows an explicit call.
  fd_ = -1;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> highNumbers(int first) {
  std::vector<std::string> numbers;
  // From 1000 this gives 1000, 8919 and so on up to 191056.
  for (int i = 0; i < 25; ++i) numbers.push_back(std::to_string(first + 7919 * i));
  return numbers;
}

std::vector<std::string> textStart() {
  return std::vector<std::string>{"n", "n", "n", "n", "n", "n", "h"} + highNumbers();
}

std::vector<std::string> binaryStart(const std::string& mode) {
  return std::vector<std::string>{"n", "n", mode, "n", "n", "n", "h"} + highNumbers();
}

std::vector<std::string> keyFileLines() {
  std::vector<std::string> lines = {"* HDR KVELTAR2 saved KEYS ", "1,7,17"};
  // Starting at 4242 shares no number with the default typed set.
  for (const auto& n : highNumbers(4242)) lines.push_back(" " + n + " ");
  lines.push_back("* Keys computed on 12-22-2026 10:30:00 V1.53 KVELTAR2");
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

bool endsInDefaultColours(const std::string& screen) {
  std::string last;
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), colourSequence());
       it != std::sregex_iterator(); ++it) {
    last = it->str();
  }
  return last.empty() || last == "\x1b[0m";
}

bool setColours(const std::string& screen) {
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), colourSequence());
       it != std::sregex_iterator(); ++it) {
    if (it->str() != "\x1b[0m") return true;
  }
  return false;
}

bool endsWithStop(const std::string& screen, const std::string& message) {
  // The leading newline demands that the message fill its whole line.
  const std::string line = "\n" + message + "\n";
  return screen.ends_with(line) || screen.ends_with(line + "\x1b[0m");
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // If one string is a prefix of the other, this ends at the shorter length: "abc" against "abcd"
  // reports byte 3.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, differing from byte " << at;
}

std::string tail(const std::string& screen) {
  constexpr std::size_t kShown = 400;
  return screen.size() <= kShown ? screen : "..." + screen.substr(screen.size() - kShown);
}

std::string fullDevice(const Folder& folder) {
  const fs::path node = folder / "full";
  // The umask may strip bits from the mode given here, hence the chmod that follows.
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    ::chmod(node.c_str(), 0666);
    return "full";
  }
  return "/dev/full";
}

}  // namespace qz::faults
