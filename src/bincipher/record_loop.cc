#include "bincipher/record_loop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <span>

#include "parallel/pipeline.h"
#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "platform/ending_signals.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

ErrorStop tooLongInput(std::uint64_t length) {
  return ErrorStop(msg::kOverflow, tooLargeReason(length, kLongestEncipherable, "that encipher"));
}

Geometry fileGeometry(std::uint64_t length) {
  if (length > kLongestInput) throw tooLongInput(length);
  const auto blocks = recordsFor(length, kBlockSize);
  const auto records = recordsFor(length, kRecordSize);
  return {static_cast<std::int16_t>(blocks), static_cast<std::int16_t>(records)};
}

namespace {

// The chunks of a file's records; the last may be shorter.
std::size_t chunksOf(Geometry geometry, int chunkRecords) {
  const int chunk = std::clamp(chunkRecords, 1, std::max<int>(geometry.records, 1));
  return static_cast<std::size_t>((geometry.records + chunk - 1) / chunk);
}

bool isZeroBlock(const std::uint8_t* block) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) any |= block[i];
  return any == 0;
}

constexpr int kSubstitutionBits = 8;  // draws of range 256

// What the draws of a chunk are for, in their order: table rebuilds (their
// draws go to RecordBuffers::shuffles) and substitutions (to
// RecordBuffers::masks, one for each byte of the chunk). The substitutions'
// draws are the counting ones, so a run's counting flag tells the two apart.
struct ChunkPlan {
  std::vector<DrawRun> runs;
  std::vector<std::size_t> runTarget;
  std::vector<std::uint32_t> zeroBlocks;  // blocks of the chunk past the input's
  std::size_t rebuilds = 0;

  void clear() {
    runs.clear();
    runTarget.clear();
    zeroBlocks.clear();
    rebuilds = 0;
  }
  void add(std::uint64_t count, bool rebuild, std::size_t target) {
    runs.push_back({count, !rebuild});
    runTarget.push_back(target);
  }
  std::uint64_t draws() const {
    std::uint64_t n = 0;
    for (const DrawRun& r : runs) n += r.count;
    return n;
  }
  void rebuild(std::size_t tableSize) {
    add(tableSize, true, rebuilds * tableSize);
    ++rebuilds;
  }
  // The substitution draws of `bytes` bytes from `byte` of the chunk on.
  void substitute(std::size_t byte, std::size_t bytes) {
    if (!runs.empty() && runs.back().counting && runTarget.back() + runs.back().count == byte) {
      runs.back().count += bytes;
    } else {
      add(bytes, false, byte);
    }
  }
};

}  // namespace

void RecordBuffers::wipe() {
  secureZeroElements(records);
  secureZeroElements(masks);
  secureZeroElements(shuffles);
  std::apply([](auto&... forms) { (secureZeroElements(forms), ...); }, tables);
}

namespace {

// Exchanges entries i and draws[i] of the identity, for i = 0..size-1: the
// rebuild as a reordering, table_after[x] = table_before[order[x]].
template <typename T>
void reorderOf(const std::uint16_t* draws, std::size_t size, T* order) {
  for (std::size_t i = 0; i < size; ++i) order[i] = static_cast<T>(i);
  shuffleEntries(order, draws, size);
}

// after[x] = before[order[x]], in place over `order`.
template <typename T>
void applyTo(const T* before, std::size_t size, T* order) {
  for (std::size_t i = 0; i < size; ++i) order[i] = before[order[i]];
}

// The rebuild itself on a copy of the table before it: the same as
// reorderOf and applyTo, in one pass over the entries instead of three.
template <typename T>
void rebuildFrom(const T* before, const std::uint16_t* draws, std::size_t size, T* after) {
  std::copy_n(before, size, after);
  shuffleEntries(after, draws, size);
}

// The tables of a chunk's rebuilds, in slots of `size` entries: slot 0 the
// table before the first rebuild, slot t + 1 the table after rebuild t. Each
// rebuild continues from the table before it, so on several threads every
// stretch of rebuilds is first composed on its own, then joined to the
// table that the stretches before it leave (slots past the last hold
// those); the joins are left to the caller, who does each in the job that
// uses its tables.
template <typename T>
class ChunkTables {
 public:
  // Fills slots 1..rebuilds (on one thread, or composed on several and
  // still to be joined).
  void build(T* tables, const std::uint16_t* shuffles, std::size_t size, std::size_t rebuilds, WorkerPool& pool,
             int workers) {
    tables_ = tables;
    size_ = size;
    rebuilds_ = rebuilds;
    stretches_ = 0;
    if (workers < 2 || rebuilds < kLeastRebuildsInStretches) {
      for (std::size_t t = 0; t < rebuilds; ++t) rebuildFrom(slot(t), shuffles + t * size, size, slot(t + 1));
      return;
    }
    // Stretches of rebuilds, more than threads.
    stretches_ = std::min<std::size_t>(rebuilds, kTableStretchesPerThread * static_cast<std::size_t>(workers));
    auto compose = [&](std::size_t w, int) {
      const auto [begin, end] = stretch(w);
      reorderOf(shuffles + begin * size, size, slot(begin + 1));
      for (std::size_t t = begin + 1; t < end; ++t) rebuildFrom(slot(t), shuffles + t * size, size, slot(t + 1));
    };
    pool.run(workers, stretches_, compose);
    // The table each stretch starts from.
    T* starts = slot(rebuilds + 1);
    std::copy_n(slot(0), size, starts);
    for (std::size_t w = 1; w < stretches_; ++w) {
      std::copy_n(slot(stretch(w - 1).second), size, starts + w * size);
      applyTo(starts + (w - 1) * size, size, starts + w * size);
    }
  }

  // Stretches whose tables are composed but not yet joined: none when the
  // tables were built on one thread.
  std::size_t stretches() const { return stretches_; }
  // The rebuilds of stretch w: [first, end).
  std::pair<std::size_t, std::size_t> stretch(std::size_t w) const {
    return {rebuilds_ * w / stretches_, rebuilds_ * (w + 1) / stretches_};
  }
  // Makes the tables after the rebuilds of stretch w whole.
  void join(std::size_t w) {
    const T* start = slot(rebuilds_ + 1) + w * size_;
    const auto [begin, end] = stretch(w);
    for (std::size_t t = begin; t < end; ++t) applyTo(start, size_, slot(t + 1));
  }
  // Slots needed for `rebuilds` on `workers` threads.
  static std::size_t slotsFor(std::size_t rebuilds, int workers) {
    return rebuilds + 1 + kTableStretchesPerThread * static_cast<std::size_t>(std::max(workers, 1));
  }

 private:
  T* slot(std::size_t t) const { return tables_ + t * size_; }

  T* tables_ = nullptr;
  std::size_t size_ = 0, rebuilds_ = 0, stretches_ = 0;
};

// Blocks of the chunk that are transformed with one table, at most
// kBitSliceBlocks of them, one after another.
struct Unit {
  std::uint32_t block;
  std::uint32_t count;
  std::uint32_t table;
};

// One chunk of records after another, each: plan its draws, make them,
// build its tables in order (none of which needs its bytes, but for the
// last record's zero blocks in decode), then transform its blocks.
class Chunks {
 public:
  virtual ~Chunks() = default;
  // Prepares records first .. first + count - 1 (numbered from 1), which
  // `records` holds (read only for the last record of a decode). A rebuild
  // that the mode's schedule puts before record 1 comes with the first
  // chunk, and alone when there is no record (count 0).
  virtual void prepare(const std::uint8_t* records, int first, int count) = 0;
  // Transforms the records prepared last, where they lie.
  virtual void transform(std::uint8_t* records) = 0;
};

// The chunks with the table, the schedule and the transposition of the
// scrambling mode.
template <typename Mode>
class ChunkRunner final : public Chunks {
 public:
  ChunkRunner(RecordLoop& loop, DrawEngine& engine, Geometry geometry)
      : loop_(loop), engine_(engine), geometry_(geometry) {}

  void prepare(const std::uint8_t* records, int first, int count) override;
  void transform(std::uint8_t* records) override;

 private:
  void plan(const std::uint8_t* records, int first, int count, bool leadingRebuild);
  // Blocks block .. block + count - 1 of the chunk, transformed with `table`.
  void transformed(std::uint32_t block, std::uint32_t count, std::uint32_t table);
  void draw();
  void tables();
  void transformUnit(std::uint8_t* records, const Unit& unit, std::uint32_t (*histograms)[256]);
  // Transforms units [from, to) on thread w, adding its counts to that thread's.
  void transformUnits(std::uint8_t* records, std::size_t from, std::size_t to, int w);
  // The first unit whose table is `table` or a later one.
  std::size_t firstUnitOf(std::size_t table) const;

  // A rebuild draws one entry of range kTableSize for each entry: mapped as
  // a draw of a power of two.
  static constexpr std::size_t kTableSize = Mode::Table::kSize;
  static_assert(std::has_single_bit(kTableSize));
  static constexpr int kTableBits = std::countr_zero(kTableSize);
  // The most blocks of one unit: those of the records that one table lasts
  // for, at most kBitSliceBlocks.
  static constexpr std::uint32_t kUnitBlocks = std::min<std::uint32_t>(
      kBitSliceBlocks, static_cast<std::uint32_t>(Mode::schedule.interval * kBlocksPerRecord));

  // The chunk's tables in the form the mode's transposition takes.
  std::vector<typename Mode::Entry>& packed() {
    return std::get<std::vector<typename Mode::Entry>>(loop_.buffers.tables);
  }

  RecordLoop& loop_;
  DrawEngine& engine_;
  Geometry geometry_;
  ChunkPlan plan_;
  // The threads of the chunk's work beside its draws: no more than its
  // draws are made on.
  int chunkThreads_ = 1;
  ChunkTables<typename Mode::Entry> tables_;
  std::vector<Unit> units_;
  std::vector<std::array<std::uint64_t, 256>> histograms_;
};

template <typename Mode>
void ChunkRunner<Mode>::prepare(const std::uint8_t* records, int first, int count) {
  const bool leadingRebuild = Mode::schedule.beforeFirst && first == 1;
  plan(records, first, count, leadingRebuild);
  chunkThreads_ = engine_.workersFor(plan_.draws());
  draw();
  tables();
}

template <typename Mode>
void ChunkRunner<Mode>::plan(const std::uint8_t* records, int first, int count, bool leadingRebuild) {
  ChunkPlan& p = plan_;
  p.clear();
  units_.clear();
  if (leadingRebuild) p.rebuild(kTableSize);
  for (int n = 0; n < count; ++n) {
    const int r = first + n;
    if (Mode::schedule.before(r)) p.rebuild(kTableSize);
    // Table 0 is the one the chunk starts with; table t the one after the
    // chunk's rebuild t.
    const auto table = static_cast<std::uint32_t>(p.rebuilds);
    const auto block = static_cast<std::uint32_t>(n * kBlocksPerRecord);
    // Every record but the last holds four blocks of the input.
    if (r < geometry_.records) {
      p.substitute(block * std::size_t{kBlockSize}, kRecordSize);
      transformed(block, kBlocksPerRecord, table);
      continue;
    }
    for (std::uint32_t k = 0; k < kBlocksPerRecord; ++k) {
      const std::size_t at = (block + k) * std::size_t{kBlockSize};
      // Past the input's blocks (block k of record r is the file's block
      // 4 (r - 1) + k + 1) the record holds zeros.
      if ((r - 1) * kBlocksPerRecord + static_cast<int>(k) >= geometry_.blocks) {
        p.zeroBlocks.push_back(block + k);
        continue;
      }
      // The zero blocks that completed the last record on encode stay zero
      // and draw nothing.
      const bool trailingZero = loop_.direction == Direction::Decode && isZeroBlock(records + at);
      if (!trailingZero) {
        p.substitute(at, kBlockSize);
        transformed(block + k, 1, table);
      }
    }
  }
}

template <typename Mode>
void ChunkRunner<Mode>::transformed(std::uint32_t block, std::uint32_t count, std::uint32_t table) {
  while (count > 0) {
    Unit* last = units_.empty() ? nullptr : &units_.back();
    std::uint32_t n = 0;
    if (last != nullptr && last->table == table && last->block + last->count == block && last->count < kUnitBlocks) {
      n = std::min(count, kUnitBlocks - last->count);
      last->count += n;
    } else {
      n = std::min(count, kUnitBlocks);
      units_.push_back({block, n, table});
    }
    block += n;
    count -= n;
  }
}

template <typename Mode>
void ChunkRunner<Mode>::draw() {
  const ChunkPlan& p = plan_;
  RecordBuffers& buffers = loop_.buffers;
  if (buffers.shuffles.size() < p.rebuilds * kTableSize) buffers.shuffles.resize(p.rebuilds * kTableSize);
  std::uint16_t* shuffles = buffers.shuffles.data();
  std::uint8_t* masks = buffers.masks.data();
  auto sink = [&](const DrawPiece& piece) {
    const std::size_t r = piece.run;
    const std::size_t at = p.runTarget[r] + static_cast<std::size_t>(piece.offset);
    // The piece's fields in locals: the bytes stored cannot change them, so
    // the loops go in vectors.
    const std::uint32_t* const state = piece.state;
    const std::size_t n = piece.size;
    if (!p.runs[r].counting) {
      std::uint16_t* const out = shuffles + at;
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(drawOfTwoPower(state[i], kTableBits) - 1);
    } else {
      // A draw of 256 leaves the byte as it is: the mask is the draw's low byte.
      std::uint8_t* const out = masks + at;
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(drawOfTwoPower(state[i], kSubstitutionBits));
    }
  };
  engine_.draw(loop_.keys, p.runs, &loop_.counts, sink);
}

template <typename Mode>
void ChunkRunner<Mode>::tables() {
  const ChunkPlan& p = plan_;
  auto& table = loop_.cipher.*Mode::table;
  auto& slots = packed();
  const int workers = threadsFor(p.rebuilds * kTableSize, kTableEntriesPerThread, chunkThreads_);
  const std::size_t size = ChunkTables<typename Mode::Entry>::slotsFor(p.rebuilds, workers) * kTableSize;
  if (slots.size() < size) slots.resize(size);
  Mode::pack(table, slots.data());
  tables_.build(slots.data(), loop_.buffers.shuffles.data(), kTableSize, p.rebuilds, engine_.pool(), workers);
  // Composed on several threads, the tables are joined by the job that
  // transforms their blocks, and the last one is the cipher's after it.
  if (tables_.stretches() == 0) Mode::unpack(table, slots.data() + p.rebuilds * kTableSize);
}

template <typename Mode>
void ChunkRunner<Mode>::transformUnit(std::uint8_t* records, const Unit& unit, std::uint32_t (*histograms)[256]) {
  std::uint8_t* blocks[kBitSliceBlocks];
  for (std::uint32_t n = 0; n < unit.count; ++n) {
    blocks[n] = records + static_cast<std::size_t>(unit.block + n) * kBlockSize;
  }
  const std::uint8_t* masks = loop_.buffers.masks.data() + static_cast<std::size_t>(unit.block) * kBlockSize;
  cipherBlocks<Mode>(blocks, unit.count, masks, packed().data() + unit.table * kTableSize, loop_.direction,
                     engine_.kernels(), histograms);
}

template <typename Mode>
void ChunkRunner<Mode>::transformUnits(std::uint8_t* records, std::size_t from, std::size_t to, int w) {
  std::uint32_t histograms[4][256] = {};
  for (std::size_t u = from; u < to; ++u) transformUnit(records, units_[u], histograms);
  auto& total = histograms_[static_cast<std::size_t>(w)];
  for (std::size_t v = 0; v < 256; ++v) {
    total[v] += std::uint64_t{histograms[0][v]} + histograms[1][v] + histograms[2][v] + histograms[3][v];
  }
}

template <typename Mode>
std::size_t ChunkRunner<Mode>::firstUnitOf(std::size_t table) const {
  return static_cast<std::size_t>(
      std::partition_point(units_.begin(), units_.end(), [&](const Unit& u) { return u.table < table; }) -
      units_.begin());
}

template <typename Mode>
void ChunkRunner<Mode>::transform(std::uint8_t* records) {
  const ChunkPlan& p = plan_;
  // Past the input's blocks a record holds zeros, whatever a file that grew
  // since its length was taken gave there; a kept block stays as it is.
  for (const std::uint32_t b : p.zeroBlocks) std::fill_n(records + std::size_t{b} * kBlockSize, kBlockSize, std::uint8_t{0});
  // Each unit counted as its most blocks; tables composed on several
  // threads are joined on several too.
  const int workers = std::max(threadsFor(units_.size() * kUnitBlocks, kBlocksPerThread, chunkThreads_),
                               tables_.stretches() > 0 ? 2 : 1);
  histograms_.assign(static_cast<std::size_t>(workers), {});
  const std::size_t units = units_.size();
  if (tables_.stretches() > 0) {
    // One job for each stretch of tables: it joins them, then transforms
    // the blocks that use them; and one for the blocks of the table the
    // chunk started with. The units go in the order of their tables.
    const std::size_t stretches = tables_.stretches();
    auto job = [&](std::size_t item, int w) {
      if (item == stretches) return transformUnits(records, 0, firstUnitOf(1), w);
      tables_.join(item);
      const auto [begin, end] = tables_.stretch(item);
      transformUnits(records, firstUnitOf(begin + 1), firstUnitOf(end + 1), w);
    };
    engine_.pool().run(workers, stretches + 1, job);
    Mode::unpack(loop_.cipher.*Mode::table, packed().data() + p.rebuilds * kTableSize);
  } else if (units > 0) {
    // Pieces of the units, more than threads; each thread adds to its own histogram.
    const std::size_t pieces = std::min<std::size_t>(units, kBlockPiecesPerThread * static_cast<std::size_t>(workers));
    auto job = [&](std::size_t piece, int w) {
      transformUnits(records, units * piece / pieces, units * (piece + 1) / pieces, w);
    };
    engine_.pool().run(workers, pieces, job);
  }
  for (const auto& histogram : histograms_) {
    for (std::size_t v = 0; v < 256; ++v) {
      if (histogram[v] != 0) addCount(loop_.counts.output[v], histogram[v]);
    }
  }
}

// The signals of a loop without an engine, which runs on the calling thread
// alone: no thread is started that would hold them back.
class CallerAlone final : public EndingSignals {
 public:
  void hold() override {}
  void release() override {}
};

}  // namespace

void RecordLoop::run(RecordFile& input, RecordFile& output, Geometry geometry) {
  CallerAlone alone;
  std::unique_ptr<DrawEngine> own;
  if (engine == nullptr) own = std::make_unique<DrawEngine>(1, alone);
  DrawEngine& draws = engine != nullptr ? *engine : *own;

  const auto runner = withScrambling(cipher.mode, [&](auto mode) -> std::unique_ptr<Chunks> {
    return std::make_unique<ChunkRunner<decltype(mode)>>(*this, draws, geometry);
  });
  const int records = geometry.records;
  if (records == 0) return runner->prepare(nullptr, 1, 0);
  const int chunk = std::clamp(chunkRecords, 1, records);
  const std::size_t chunks = chunksOf(geometry, chunkRecords);
  const auto chunkBytes = static_cast<std::size_t>(chunk) * kRecordSize;
  // With threads, one thread reads the next chunks and writes the last ones
  // while this one is transformed, one call at a time: read 0, read 1,
  // write 0, read 2, write 1, ... with two buffers. A chunk is read into the
  // buffer of the one before it in the ring once that has been written;
  // records are disjoint, so every record is still read before it is
  // written, and input and output may be one file. The draws of the first
  // chunk are made while it is read, but for a decode whose first chunk
  // holds the last record, whose zero blocks draw nothing.
  const bool threaded = draws.threadPlan().readsAhead(chunks);
  // Such a run may leave the freeing of the file that the output replaces
  // to one thread more.
  if (threaded) output.freeReplacedOnAThread();
  const int slots = threaded ? kChunkBuffers : 1;
  buffers.records.resize(static_cast<std::size_t>(slots) * chunkBytes);
  buffers.masks.resize(chunkBytes);

  auto firstOf = [&](std::size_t c) { return 1 + static_cast<int>(c) * chunk; };
  auto countOf = [&](std::size_t c) { return std::min(chunk, records - firstOf(c) + 1); };
  auto bytesOf = [&](std::size_t c) { return static_cast<std::size_t>(countOf(c)) * kRecordSize; };
  auto in = [&](int slot) { return buffers.records.data() + static_cast<std::size_t>(slot) * chunkBytes; };
  Pipeline pipeline({.slots = slots, .threads = threaded, .oneInputOutputThread = true}, draws.signals());
  bool preparedEarly = false;
  auto read = [&](std::size_t c, int slot) {
    if (c == 0) pipeline.startEarly();
    input.read(static_cast<std::uint64_t>(firstOf(c) - 1), std::span<std::uint8_t>(in(slot), bytesOf(c)));
    return c + 1 == chunks;
  };
  auto early = [&] {
    if (direction == Direction::Decode && chunks == 1) return;
    runner->prepare(nullptr, firstOf(0), countOf(0));
    preparedEarly = true;
  };
  auto transform = [&](std::size_t c, int slot) {
    if (c > 0 || !preparedEarly) runner->prepare(in(slot), firstOf(c), countOf(c));
    runner->transform(in(slot));
  };
  auto write = [&](std::size_t c, int slot) {
    output.write(static_cast<std::uint64_t>(firstOf(c) - 1), std::span<const std::uint8_t>(in(slot), bytesOf(c)));
  };
  pipeline.run(read, transform, write, early);
}

}  // namespace qz
