// Key file loading, for the text and the binary program's key files. The
// input is split into lines as a key file is read (by the line reader, at most
// 1024 lines), and also at every '\n' with nothing dropped. After each load:
// the sizes stay in 1..37 and 1..99, a key set that was not loaded is
// unchanged, nothing outside the key set is touched, entries 0 and those past
// the sizes keep their values, and a loaded key set saves and loads back the
// same.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "bincipher/program_texts.h"
#include "fuzz_support.h"
#include "keydialogue/key_file.h"
#include "keys/key_set.h"
#include "keydialogue/key_texts.h"
#include "platform/line_reader.h"
#include "textcipher/program_texts.h"

namespace {

constexpr std::size_t kKeyFileLineLimit = 1024;
constexpr std::uint64_t kSeedLimit = 10'000'000'000'000'000;  // 16 digits at most

// The key set between two guard zones, to see a write beside it.
struct Guarded {
  std::array<std::uint8_t, 64> before;
  qz::KeySet keys;
  std::array<std::uint8_t, 64> after;
};

bool sameKeys(const qz::KeySet& x, const qz::KeySet& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.nB == y.nB && x.nC == y.nC;
}

// A key set with every entry set, so that a change anywhere shows.
qz::KeySet startingKeys(int nB, int nC) {
  qz::KeySet keys;
  keys.a = 1234567;
  for (std::size_t j = 0; j < keys.b.size(); ++j) keys.b[j] = 1000 + j;
  for (std::size_t j = 0; j < keys.c.size(); ++j) keys.c[j] = 5000 + j;
  keys.nB = nB;
  keys.nC = nC;
  return keys;
}

void load(const std::vector<std::string>& lines, const qz::KeyTexts& texts, int nB, int nC) {
  auto guarded = std::make_unique<Guarded>();
  guarded->before.fill(0xA5);
  guarded->after.fill(0x5A);
  guarded->keys = startingKeys(nB, nC);
  const qz::KeySet before = guarded->keys;

  const qz::KeyFileStatus status = qz::parseKeyFile(lines, texts, guarded->keys);

  for (const auto byte : guarded->before) QZ_FUZZ_CHECK(byte == 0xA5);
  for (const auto byte : guarded->after) QZ_FUZZ_CHECK(byte == 0x5A);
  const qz::KeySet& keys = guarded->keys;
  QZ_FUZZ_CHECK(keys.nB >= 1 && keys.nB <= qz::kCapacityB);
  QZ_FUZZ_CHECK(keys.nC >= 1 && keys.nC <= qz::kCapacityC);
  if (status != qz::KeyFileStatus::Loaded) {
    QZ_FUZZ_CHECK(sameKeys(keys, before));
    return;
  }
  QZ_FUZZ_CHECK(!lines.empty());
  QZ_FUZZ_CHECK(keys.a != 0 && keys.a < kSeedLimit);
  for (int j = 1; j <= keys.nB; ++j) QZ_FUZZ_CHECK(keys.b[j] < kSeedLimit);
  for (int j = 1; j <= keys.nC; ++j) QZ_FUZZ_CHECK(keys.c[j] < kSeedLimit);
  QZ_FUZZ_CHECK(keys.b[0] == before.b[0] && keys.c[0] == before.c[0]);
  for (std::size_t j = keys.nB + 1; j < keys.b.size(); ++j) QZ_FUZZ_CHECK(keys.b[j] == before.b[j]);
  for (std::size_t j = keys.nC + 1; j < keys.c.size(); ++j) QZ_FUZZ_CHECK(keys.c[j] == before.c[j]);

  // Saved and loaded again into other sizes, it is the same key set.
  const auto saved = qz::keyFileLines(keys, texts, qz::DateTime{12, 22, 2026, 10, 30, 0});
  qz::KeySet again = startingKeys(keys.nB == 1 ? 2 : 1, keys.nC == 1 ? 2 : 1);
  QZ_FUZZ_CHECK(qz::parseKeyFile(saved, texts, again) == qz::KeyFileStatus::Loaded);
  QZ_FUZZ_CHECK(again.a == keys.a && again.nB == keys.nB && again.nC == keys.nC);
  for (int j = 1; j <= keys.nB; ++j) QZ_FUZZ_CHECK(again.b[j] == keys.b[j]);
  for (int j = 1; j <= keys.nC; ++j) QZ_FUZZ_CHECK(again.c[j] == keys.c[j]);
}

// The lines as the program reads a key file.
std::vector<std::string> fileLines(const std::uint8_t* data, std::size_t size) {
  std::size_t offset = 0;
  qz::LineReader reader([&](std::span<char> out) {
    const std::size_t n = std::min(out.size(), size - offset);
    if (n > 0) std::memcpy(out.data(), data + offset, n);
    offset += n;
    return n;
  });
  std::vector<std::string> lines;
  while (!reader.atEnd() && lines.size() < kKeyFileLineLimit) lines.push_back(reader.readLine());
  return lines;
}

// Both programs' key files, from starting sizes picked by the input's length.
void loadAll(const std::vector<std::string>& lines, std::size_t size) {
  constexpr std::array<std::pair<int, int>, 3> kSizes = {{{qz::kHighSizeB, qz::kHighSizeC},
                                                          {qz::kLowSizeB, qz::kLowSizeC},
                                                          {qz::kCapacityB, qz::kCapacityC}}};
  const auto [nB, nC] = kSizes[size % kSizes.size()];
  load(lines, qz::kTextKeys, nB, nC);
  load(lines, qz::kBinaryKeys, nB, nC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loadAll(fileLines(data, size), size);
  loadAll(qz::fuzz::replyLines(data, size), size);
  return 0;
}
