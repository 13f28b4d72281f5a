#include "search/hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "tests/support/test_support.h"

namespace {

constexpr int Buckets = 8;
constexpr uint64_t TableBytes = Buckets * sizeof(HashBucket);

// A key whose home bucket is `home` in an 8-bucket table; id tells keys apart.
constexpr uint64_t K(uint32_t home, uint32_t id) { return (uint64_t(id) << 32) | home; }

const Move E2E4 = CreateMove(12, 28, Pawn);
const Move G1F3 = CreateMove(6, 21, Knight);

// One step of a case: a store (with the counter it must bump) or a probe
// (with its result, and for a found entry its score and move's start square).
struct Step {
  enum Kind { Store, Probe } kind;
  uint64_t key;
  int score, depth, bound, age;
  Move move;
  char counter;  // store: 'I' insert, 'R' replaced, 'N' not stored, '-' no record
  int alpha, beta, ply, probeDepth;
  int result, resultScore, resultFrom;
};

Step store(uint64_t key, int depth, int age, char counter, int score = 10, Move move = NullMove,
           int bound = HashExact) {
  return Step{Step::Store, key, score, depth, bound, age, move, counter, 0, 0, 0, 0, 0, 0, 0};
}

Step probe(uint64_t key, int probeDepth, int result, int score = 10, int from = -1, int alpha = -100,
           int beta = 100, int ply = 0) {
  return Step{Step::Probe, key, 0, 0, 0, 0, NullMove, 0, alpha, beta, ply, probeDepth, result, score, from};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case Cases[] = {
    {"first store fills both slots of its home bucket",
     {store(K(3, 1), 8, 1, 'I'),
      store(K(3, 2), 20, 1, 'I'),  // slot 0 overwritten, K1 still in the second slot
      probe(K(3, 1), 8, HashFoundExact, 10), probe(K(3, 2), 20, HashFoundExact, 10)}},

    {"a stale second slot is taken at once",
     {store(K(3, 1), 40, 1, 'I'), store(K(3, 2), 4, 2, 'I'), probe(K(3, 1), 0, HashMiss),
      probe(K(3, 2), 4, HashFoundExact)}},

    {"deeper entries of the current age are kept: not stored",
     {store(K(3, 1), 40, 1, 'I'), store(K(3, 2), 40, 1, 'I'), store(K(3, 3), 40, 1, 'I'),
      store(K(3, 4), 8, 1, 'N'),  // only slot 0 changes
      probe(K(3, 1), 40, HashFoundExact), probe(K(3, 2), 40, HashFoundExact),
      probe(K(3, 3), 40, HashFoundExact), probe(K(3, 4), 8, HashFoundExact), store(K(3, 5), 8, 1, 'N'),
      probe(K(3, 4), 0, HashMiss)}},

    {"the shallowest second slot not deeper than the new entry is replaced",
     {store(K(3, 1), 40, 1, 'I'), store(K(3, 2), 20, 1, 'I'), store(K(3, 3), 30, 1, 'I'),
      store(K(3, 4), 24, 1, 'R'), probe(K(3, 2), 0, HashMiss), probe(K(3, 1), 40, HashFoundExact),
      probe(K(3, 3), 30, HashFoundExact), probe(K(3, 4), 24, HashFoundExact)}},

    {"the same position at no greater depth is replaced in place",
     {store(K(5, 1), 16, 1, 'I', 10, E2E4), store(K(5, 1), 16, 1, 'R', 33, G1F3),
      probe(K(5, 1), 16, HashFoundExact, 33, 6)}},

    {"a shallower store of the same position leaves the entry but gives it the new move",
     {store(K(5, 1), 40, 1, 'I', 10, E2E4), store(K(5, 2), 4, 1, 'I'),  // K1 leaves slot 0
      store(K(5, 1), 8, 1, 'I', 99, G1F3),  // also goes to the empty slot of bucket 7
      probe(K(5, 1), 40, HashFoundExact, 10, 6)}},

    {"a store without a move keeps the move of the deeper entry",
     {store(K(5, 1), 40, 1, 'I', 10, E2E4), store(K(5, 2), 4, 1, 'I'),
      store(K(5, 1), 8, 1, 'I', 99, NullMove), probe(K(5, 1), 40, HashFoundExact, 10, 12)}},

    {"a learned entry survives other positions and is taken over by its own",
     {store(K(2, 1), 40, 0, '-', 55, E2E4),  // as the learn-file loader stores
      store(K(2, 2), 100, 1, 'I'), store(K(2, 3), 100, 1, 'I'),
      store(K(2, 4), 100, 1, 'R'),  // takes bucket 3's slot, never the learned one
      store(K(2, 5), 100, 2, 'I'),  // stale slots go, the learned one stays
      probe(K(2, 1), 40, HashFoundExact, 55, 12),
      store(K(2, 1), 8, 1, 'I', 60, G1F3),  // shallower: only the move changes
      probe(K(2, 1), 40, HashFoundExact, 55, 6),
      store(K(2, 1), 40, 1, 'R', 70, E2E4),  // as deep: replaces it
      probe(K(2, 1), 40, HashFoundExact, 70, 12)}},

    {"a learned entry in the home bucket is never the depth candidate",
     {store(K(4, 1), 2, 0, '-'), store(K(4, 2), 50, 1, 'I'), store(K(4, 3), 50, 1, 'I'),
      store(K(4, 4), 8, 1, 'N'), probe(K(4, 1), 2, HashFoundExact)}},

    {"second slots wrap from the last bucket to the first",
     {store(K(7, 1), 40, 1, 'I'), store(K(7, 2), 40, 1, 'I'), store(K(7, 3), 40, 1, 'I'),
      store(K(7, 4), 40, 1, 'R'),  // replaces the first slot of equal depth: bucket 7's
      probe(K(7, 1), 0, HashMiss), probe(K(7, 2), 40, HashFoundExact), probe(K(7, 3), 40, HashFoundExact),
      store(K(0, 9), 1, 2, 'I'),  // bucket 0 is also K2's: a stale store takes it
      probe(K(7, 2), 0, HashMiss), probe(K(7, 3), 40, HashFoundExact)}},

    {"probe results by bound and depth",
     {store(K(1, 1), 20, 1, 'I', 50, E2E4, HashUpper), probe(K(1, 1), 20, HashFoundUpper, 50, 12, 50),
      probe(K(1, 1), 20, HashFoundUnusable, 50, 12, 49),
      probe(K(1, 1), 21, HashFoundUnusable, 50, 12, 60),  // too shallow: move still given
      store(K(1, 2), 20, 1, 'I', 50, G1F3, HashLower), probe(K(1, 2), 20, HashFoundLower, 50, 6, -100, 50),
      probe(K(1, 2), 20, HashFoundUnusable, 50, 6, -100, 51),
      store(K(1, 3), 20, 1, 'I', 50, NullMove, HashNoBound), probe(K(1, 3), 4, HashFoundUnusable, 50, 127),
      probe(K(1, 4), 0, HashMiss), store(K(1, 5), 1024 + 8, 1, 'N'),  // only the low 10 bits of a depth count
      probe(K(1, 5), 8, HashFoundExact), probe(K(1, 5), 9, HashFoundUnusable)}},

    {"mate scores are held relative to the storing node",
     {store(K(6, 1), 12, 1, 'I', 9990), probe(K(6, 1), 12, HashFoundExact, 9984, -1, 0, 0, 6),
      // found at ply 4 with the mate 6 plies away, transposed into at ply 8
      store(K(6, 2), 12, 1, 'I', score_to_hash(9990, 4)),
      probe(K(6, 2), 12, HashFoundExact, 9986, -1, 0, 0, 8),
      store(K(6, 3), 12, 1, 'I', score_to_hash(-9990, 4)),
      probe(K(6, 3), 12, HashFoundExact, -9992, -1, 0, 0, 2), store(K(6, 4), 12, 1, 'R', 9743),
      probe(K(6, 4), 12, HashFoundExact, 9743, -1, 0, 0, 6),
      // Bounds too: a lower bound of mate in 6 plies from ply 4, read at ply 6.
      store(K(6, 5), 12, 1, 'R', score_to_hash(9990, 4), NullMove, HashLower),
      probe(K(6, 5), 12, HashFoundLower, 9988, -1, 0, 100, 6),
      store(K(6, 6), 12, 1, 'R', score_to_hash(-9990, 4), NullMove, HashUpper),
      probe(K(6, 6), 12, HashFoundUpper, -9988, -1, 0, 0, 6),
      // A score just beyond the mate threshold (a distant tablebase mate)
      // reads back unchanged at its own ply, every time.
      store(K(6, 7), 12, 1, 'R', score_to_hash(9790, 4)),
      probe(K(6, 7), 12, HashFoundExact, 9790, -1, 0, 0, 4),
      probe(K(6, 7), 12, HashFoundExact, 9790, -1, 0, 0, 4)}},
};

class HashTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HashTable::init(TableBytes);
    HashTable::resize(TableBytes);  // a fresh, empty table whatever ran before
    ASSERT_EQ(HashTable::bucketCount(), Buckets);
  }
};

TEST_F(HashTableTest, Cases) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    HashTable::clear();
    int index = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      if (s.kind == Step::Store) {
        Statistics stats;
        HashEntry e(s.key, s.score, s.depth, s.bound, s.age, 0, s.move);
        HashTable::store(e, s.counter == '-' ? nullptr : &stats);
        if (s.counter == '-') continue;
        EXPECT_EQ(stats.hashInserts, s.counter == 'I' ? 1u : 0u);
        EXPECT_EQ(stats.hashFilled, stats.hashInserts);
        EXPECT_EQ(stats.hashReplaced, s.counter == 'R' ? 1u : 0u);
        EXPECT_EQ(stats.hashNotStored, s.counter == 'N' ? 1u : 0u);
      } else {
        HashEntry out;
        int r = HashTable::probe(s.key, s.alpha, s.beta, s.ply, s.probeDepth, out);
        EXPECT_EQ(r, s.result);
        if (r == HashMiss) continue;
        EXPECT_EQ(out.key, 0u);  // the key is not copied out
        EXPECT_EQ(out.score, s.resultScore);
        if (s.resultFrom >= 0) {
          EXPECT_EQ(out.from, s.resultFrom);
        }
      }
    }
  }
}

TEST_F(HashTableTest, EntryFieldsSurviveTheTable) {
  HashEntry e(K(2, 7), -321, 4 * 17 + 3, HashLower, 3, HashPvFlag | HashInCheckFlag,
              CreateMove(52, 60, Pawn, Queen, 0, Promotion));
  EXPECT_EQ(e.bound(), HashLower);
  EXPECT_EQ(e.age(), 3);
  EXPECT_EQ(e.flags & 0x80, 0);
  HashTable::store(e, nullptr);
  HashEntry out;
  ASSERT_EQ(HashTable::probe(K(2, 7), -100, -400, 0, 4, out), HashFoundLower);
  EXPECT_EQ(out.score, -321);
  EXPECT_EQ(out.depth, 4 * 17 + 3);
  EXPECT_EQ(out.flags, e.flags);
  EXPECT_EQ(out.from, 52);
  EXPECT_EQ(out.to, 60);
  EXPECT_EQ(out.promotion, Queen);
  EXPECT_EQ(HashEntry::unpack(e.pack(), e.key).pack(), e.pack());
}

// Threads overwrite the same slots with entries whose contents follow from
// their keys; a reader must never get one key's entry with another's data.
TEST_F(HashTableTest, RacingStoresNeverMixTwoEntries) {
  constexpr int Keys = 6;
  auto entry_for = [](uint32_t id) {
    return HashEntry(K(4, id), int(id) * 100 + 7, int(id) * 4, HashExact, 1, HashPvFlag,
                     CreateMove(int(id), int(id) + 8, Knight));
  };
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([&, t] {
      for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        HashTable::store(entry_for(1 + (i + t) % Keys), nullptr);
        if (i == Keys) started.fetch_add(1);
      }
    });
  // On a loaded machine the writers may start late: read only once each has
  // stored every key, so that the probes meet both whole and racing entries.
  while (started.load() < 3) std::this_thread::yield();
  int found = 0, mixed = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint32_t id = 1 + i % Keys;
    HashEntry out;
    if (HashTable::probe(K(4, id), 0, 0, 0, 0, out) == HashMiss) continue;
    ++found;
    const HashEntry want = entry_for(id);
    if (out.score != want.score || out.depth != want.depth || out.flags != want.flags ||
        out.from != want.from || out.to != want.to)
      ++mixed;
  }
  stop = true;
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(found, 0);
}

TEST(HashTableSizeTest, BucketCountsFromSizes) {
  struct {
    uint64_t bytes, buckets;
  } rows[] = {
      {32ull << 20, 1048576},
      {96, 4},  // three buckets' worth rounds up to four
      {0, 2},
      {1, 2},
      {31, 2},
      {64, 2},
      {128, 4},
      {1ull << 40, 1ull << 35},
      {~0ull, (~0ull / 32 + 1)},
  };
  for (const auto& r : rows) EXPECT_EQ(HashTable::bucketsForSize(r.bytes), r.buckets) << r.bytes;
}

TEST(HashTableSizeTest, ResizeAndFailedAllocations) {
  HashTable::init(TableBytes);
  HashTable::resize(TableBytes);
  HashTable::store(HashEntry(K(1, 1), 5, 8, HashExact, 1, 0, NullMove), nullptr);

  // init with a table in place changes nothing.
  HashTable::init(1 << 20);
  EXPECT_EQ(HashTable::bucketCount(), Buckets);
  HashEntry out;
  EXPECT_EQ(HashTable::probe(K(1, 1), 0, 0, 0, 8, out), HashFoundExact);

  // Far too large for a bucket count: the old table stays, with a warning.
  testing::internal::CaptureStderr();
  HashTable::resize(1ull << 40);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warning.rfind("Warning: ", 0), 0u) << warning;
  EXPECT_EQ(HashTable::bucketCount(), Buckets);
  EXPECT_EQ(HashTable::probe(K(1, 1), 0, 0, 0, 8, out), HashFoundExact);

  // A new size gives an empty table of that size.
  HashTable::resize(1 << 12);
  EXPECT_EQ(HashTable::bucketCount(), 128);
  EXPECT_EQ(HashTable::probe(K(1, 1), 0, 0, 0, 0, out), HashMiss);

  // Sizes of nothing give the smallest working table.
  for (uint64_t tiny : {0ull, 1ull, 63ull}) {
    HashTable::resize(tiny);
    ASSERT_EQ(HashTable::bucketCount(), 2);
    HashTable::store(HashEntry(K(1, 3), 5, 8, HashExact, 1, 0, NullMove), nullptr);
    HashTable::store(HashEntry(K(0, 4), 6, 8, HashExact, 1, 0, NullMove), nullptr);
    EXPECT_EQ(HashTable::probe(K(1, 3), 0, 0, 0, 8, out), HashFoundExact);
    EXPECT_EQ(HashTable::probe(K(0, 4), 0, 0, 0, 8, out), HashFoundExact);
    EXPECT_EQ(out.score, 6);
  }

  // Released, the table answers nothing and does not crash; init brings it back.
  HashTable::release();
  EXPECT_FALSE(HashTable::isAllocated());
  EXPECT_EQ(HashTable::bucketCount(), 0);
  HashTable::store(HashEntry(K(1, 3), 5, 8, HashExact, 1, 0, NullMove), nullptr);
  EXPECT_EQ(HashTable::probe(K(1, 3), 0, 0, 0, 0, out), HashMiss);
  EXPECT_EQ(HashTable::hashfull(10), 0);

  // A first allocation that fails falls back to the smallest table.
  testing::internal::CaptureStderr();
  HashTable::init(~0ull);
  warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warning.rfind("Warning: ", 0), 0u) << warning;
  EXPECT_TRUE(HashTable::isAllocated());
  EXPECT_EQ(HashTable::bucketCount(), 2);
  HashTable::resize(TableBytes);
}

TEST(HashTableSizeTest, Hashfull) {
  HashTable::init(TableBytes);
  HashTable::resize(TableBytes);
  EXPECT_EQ(HashTable::hashfull(0), 0);
  EXPECT_EQ(HashTable::hashfull(4), 500);
  EXPECT_EQ(HashTable::hashfull(8), 1000);
  EXPECT_EQ(HashTable::hashfull(1000000), 1000);
  EXPECT_EQ(HashTable::hashfull(~0ull), 1000);
}

TEST(HashEntryTest, BestMoveIsValidatedOnTheBoard) {
  test_support::init_core_tables();
  Board board;  // the initial position
  HashEntry e(1, 0, 0, HashExact, 1, 0, NullMove);
  EXPECT_EQ(e.bestMove(board), NullMove);  // no move
  e.setMove(E2E4);
  EXPECT_TRUE(MovesEqual(e.bestMove(board), E2E4));
  e.setMove(CreateMove(12, 36, Pawn));  // e2e5: not playable
  EXPECT_EQ(e.bestMove(board), NullMove);
  e.setMove(G1F3);
  EXPECT_TRUE(MovesEqual(e.bestMove(board), G1F3));
  // Squares off the board, as a colliding entry may hold.
  e.from = 100;
  EXPECT_EQ(e.bestMove(board), NullMove);
  e.from = 6;
  e.to = -3;
  EXPECT_EQ(e.bestMove(board), NullMove);
  e.to = 21;
  e.promotion = 9;
  EXPECT_EQ(e.bestMove(board), NullMove);
}

}  // namespace
