// The transposition table: one table shared by every search thread, in
// 32-byte buckets of two 16-byte entries.
//
// No lock guards it. Each slot is two relaxed atomic 64-bit words, the data
// word and the key XOR the data word, so a reader never sees undefined
// behaviour, and a slot torn between two writers decodes to a key that
// matches neither position: it fails the key check like any other miss.
// Moves taken from an entry are validated on the board before use.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/types.h"
#include "search/scoring.h"

class Board;

// Bound types (flag bits 0-2).
enum HashBound { HashNoBound = 0, HashExact = 2, HashUpper = 3, HashLower = 4 };

// Other flag bits: age in bits 3-4, then these.
constexpr int HashPvFlag = 32;       // stored by a node with beta > alpha + 1
constexpr int HashInCheckFlag = 64;  // side to move was in check

// Results of HashTable::probe.
enum HashProbeResult {
  HashFoundUnusable = 0,  // entry found (its move is usable), score not decisive
  HashMiss = 1,
  HashFoundExact = 2,
  HashFoundUpper = 3,
  HashFoundLower = 4
};

// One entry as callers build and receive it. In the table the first eight
// bytes are packed into one data word:
//   bits 0-15 score   16-31 depth (quarter plies; low 10 bits compared)
//   32-39 flags       40-47 from (127: no move)   48-55 to   56-63 promotion
struct HashEntry {
  int16_t score = 0;
  uint16_t depth = 0;
  uint8_t flags = 0;
  int8_t from = 0;
  int8_t to = 0;
  int8_t promotion = 0;
  uint64_t key = 0;  // 0 marks an empty slot

  HashEntry() = default;
  HashEntry(uint64_t key, int score, int depth, int bound, int age, int extraFlags, Move move);

  int bound() const { return flags & 7; }
  int age() const { return (flags >> 3) & 3; }
  int depthValue() const { return depth & 1023; }
  bool hasMove() const { return from != InvalidSquare; }
  void setMove(Move move);

  // The entry's move built on the board, or NullMove when it has none or the
  // move cannot be played there. The board is not changed, but the validity
  // test may cache its check status.
  Move bestMove(Board& board) const;

  uint64_t pack() const;
  static HashEntry unpack(uint64_t data, uint64_t key);
};
static_assert(sizeof(HashEntry) == 16, "a hash entry is 16 bytes");

struct HashSlot {
  std::atomic<uint64_t> data;
  std::atomic<uint64_t> check;  // key ^ data
};

struct HashBucket {
  HashSlot slot[2];
};
static_assert(sizeof(HashBucket) == 32, "a bucket is 32 bytes");

// Mate scores are stored relative to the storing node and read back relative
// to the probing one: the store adds (or subtracts) the node's distance from
// the root and the probe takes the prober's off again. Both sides use the one
// threshold, so a mate distance read at any ply is the true one. Bounds are
// converted too: a mate bound kept root-relative would promise a mate that
// many plies nearer (or further) when read at another ply.
inline int score_to_hash(int score, int ply) {
  if (score > MateDisplayThreshold) return score + ply;
  if (score < -MateDisplayThreshold) return score - ply;
  return score;
}
inline int score_from_hash(int score, int ply) {
  if (score > MateDisplayThreshold) return score - ply;
  if (score < -MateDisplayThreshold) return score + ply;
  return score;
}

class HashTable {
 public:
  // Allocates a zeroed table for a size in bytes unless one exists. Any size
  // gives a working table: fewer than two buckets become two, and a table
  // that cannot be allocated is replaced by the smallest one.
  static void init(uint64_t bytes);
  // Replaces the table by a zeroed one of the new size; when that cannot be
  // allocated the old table stays, with a warning.
  static void resize(uint64_t bytes);
  static void release();
  static void clear();

  static void store(const HashEntry& entry, Statistics* stats);
  static int probe(uint64_t key, int alpha, int beta, int ply, int depth, HashEntry& out);

  // Loads the learn file's positions as age-0 entries.
  static void loadLearnInfo();

  static int bucketCount() { return buckets; }
  // Starts loading the key's home bucket, so that the probe a moment later
  // does not wait for memory.
  static void prefetch(uint64_t key) {
    if (table) __builtin_prefetch(&table[homeBucket(key)]);
  }
  static bool isAllocated() { return allocated != 0; }
  // Fill figure in per mille for a count of filled slots, 0 to 1000.
  static int hashfull(uint64_t filled);
  // Bucket count for a size in bytes: about one entry per 16 bytes, even,
  // at least 2. Computed in 64 bits.
  static uint64_t bucketsForSize(uint64_t bytes);

 private:
  static HashBucket* allocate(uint64_t count);
  static void setTable(HashBucket* table, uint64_t count);
  static uint64_t homeBucket(uint64_t key) { return uint32_t(key) % uint32_t(buckets); }

  static int buckets;
  static HashBucket* table;
  static int references;
  static int allocated;
};
