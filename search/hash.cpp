/*
 * Keeps search results by position key and hands them back as a usable score or bound, or merely
 * as a move. A store packs the entry into two atomic words, puts it in the first slot of the key's
 * home bucket, then looks for a second slot there or in the next two buckets by age and depth. A
 * probe visits the same slots in the same order and checks depth before it tests the score against
 * the window. The state is static, and until init or resize has set a table, stores do nothing and
 * probes miss.
 */
#include "search/hash.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "core/board.h"
#include "core/legal.h"
#include "search/table_memory.h"

// Either all four hold a live table or all are zero. homeBucket divides by buckets, so test table
// for null before calling it.
int HashTable::buckets = 0;
HashBucket* HashTable::table = nullptr;
int HashTable::references = 0;
int HashTable::allocated = 0;

namespace {

constexpr uint64_t SmallestTable = 2;  // buckets
constexpr uint64_t MoveBytesMask = 0xFFFFFFull << 40;

// XOR with the data word undoes write_slot and yields the key. The caller must compare that key
// before using the other fields.
inline HashEntry read_slot(const HashSlot& s) {
  uint64_t data = s.data.load(std::memory_order_relaxed);
  uint64_t check = s.check.load(std::memory_order_relaxed);
  return HashEntry::unpack(data, check ^ data);
}

inline void write_slot(HashSlot& s, const HashEntry& e) {
  uint64_t data = e.pack();
  s.data.store(data, std::memory_order_relaxed);
  s.check.store(e.key ^ data, std::memory_order_relaxed);
}

inline void count(Statistics* stats, uint64_t Statistics::*counter) {
  if (stats) stat_add(stats->*counter);
}

}  // namespace

// The masks keep bound and age inside their own bits: bound 4, age 2 and HashPvFlag give 4 + 16 +
// 32 = 52.
HashEntry::HashEntry(uint64_t k, int s, int d, int b, int a, int extraFlags, Move move)
    : score(int16_t(s)),
      depth(uint16_t(d)),
      flags(uint8_t(((b & 7) | ((a & 3) << 3) | extraFlags) & 0x7F)),
      key(k) {
  setMove(move);
}

void HashEntry::setMove(Move move) {
  if (IsNull(move)) {
    // hasMove tests this marker, and bestMove rejects it as a square above 63.
    from = int8_t(InvalidSquare);
    to = 0;
    promotion = 0;
    return;
  }
  from = int8_t(StartSquare(move));
  to = int8_t(DestSquare(move));
  promotion = int8_t(PromoteTo(move));
}

// Signed fields pass through the unsigned type of their own width first. A score of -1 must become
// 0xFFFF, as sign extension would set every higher bit and wipe out the other fields.
uint64_t HashEntry::pack() const {
  return uint64_t(uint16_t(score)) | (uint64_t(depth) << 16) | (uint64_t(flags) << 32) |
         (uint64_t(uint8_t(from)) << 40) | (uint64_t(uint8_t(to)) << 48) |
         (uint64_t(uint8_t(promotion)) << 56);
}

HashEntry HashEntry::unpack(uint64_t data, uint64_t key) {
  HashEntry e;
  e.score = int16_t(uint16_t(data));
  e.depth = uint16_t(data >> 16);
  e.flags = uint8_t(data >> 32);
  e.from = int8_t(uint8_t(data >> 40));
  e.to = int8_t(uint8_t(data >> 48));
  e.promotion = int8_t(uint8_t(data >> 56));
  e.key = key;
  return e;
}

Move HashEntry::bestMove(Board& board) const {
  // Squares are checked before the board is indexed: an entry from a key
  // collision may hold anything.
  if (from < 0 || from > 63 || to < 0 || to > 63 || promotion < 0 || promotion > King) return NullMove;
  Move m = build_move(board, from, to, promotion);
  return is_valid_move(board, m) ? m : NullMove;
}

// An odd count is rounded up: 100 bytes hold 6 entries, hence 3 buckets, which become 4.
uint64_t HashTable::bucketsForSize(uint64_t bytes) {
  uint64_t n = bytes / sizeof(HashEntry) / 2;
  if (n & 1) ++n;
  return n < SmallestTable ? SmallestTable : n;
}

HashBucket* HashTable::allocate(uint64_t count) {
  // The bucket count is an int, and the byte count must fit size_t (32 bits
  // on the target).
  if (count > uint64_t(INT_MAX) || count > uint64_t(SIZE_MAX) / sizeof(HashBucket)) return nullptr;
  return static_cast<HashBucket*>(allocate_table(size_t(count) * sizeof(HashBucket)));
}

void HashTable::setTable(HashBucket* t, uint64_t count) {
  table = t;
  buckets = int(count);
  references = 1;
  allocated = 1;
}

void HashTable::init(uint64_t bytes) {
  if (allocated) return;
  uint64_t n = bucketsForSize(bytes);
  HashBucket* t = allocate(n);
  if (!t) {
    std::cerr << "Warning: cannot allocate a transposition table of " << n * sizeof(HashBucket)
              << " bytes; using " << SmallestTable * sizeof(HashBucket) << " bytes" << std::endl;
    n = SmallestTable;
    t = allocate(n);
    if (!t) return;  // store and probe do nothing without a table
  }
  setTable(t, n);
}

void HashTable::resize(uint64_t bytes) {
  if (allocated && references > 1) {
    // Someone else still holds the table: keep it.
    --references;
    return;
  }
  uint64_t n = bucketsForSize(bytes);
  // The new table is allocated before the old one is freed, so a failure leaves the old one
  // usable; for a moment both take up memory.
  HashBucket* t = allocate(n);
  if (!t) {
    if (allocated) {
      std::cerr << "Warning: cannot allocate a transposition table of " << n * sizeof(HashBucket)
                << " bytes; keeping the table of " << uint64_t(buckets) * sizeof(HashBucket) << " bytes"
                << std::endl;
      return;
    }
    init(bytes);  // no table to keep: fall back as at start-up
    return;
  }
  if (allocated) std::free(table);
  setTable(t, n);
}

void HashTable::release() {
  if (!allocated) return;
  if (--references > 0) return;
  std::free(table);
  table = nullptr;
  buckets = 0;
  references = 0;
  allocated = 0;
}

void HashTable::clear() {
  if (!table) return;
  for (int i = 0; i < buckets; ++i)
    for (HashSlot& s : table[i].slot) {
      // Two zero words decode to key 0, the mark of an empty slot.
      s.data.store(0, std::memory_order_relaxed);
      s.check.store(0, std::memory_order_relaxed);
    }
}

// The count is measured against buckets, not slots, because store counts only second slots as
// filled and each bucket has one.
int HashTable::hashfull(uint64_t filled) {
  if (buckets <= 0) return 0;
  if (filled >= uint64_t(buckets)) return 1000;
  return int(filled * 1000 / uint64_t(buckets));
}

void HashTable::store(const HashEntry& e, Statistics* stats) {
  if (!table) return;
  const uint64_t n = uint64_t(buckets);
  const uint64_t home = homeBucket(e.key);
  const int d = e.depthValue();
  const int a = e.age();

  // Slot 0 always holds the latest store of its bucket.
  write_slot(table[home].slot[0], e);

  // The entry also takes one second slot of this bucket or the next two.
  HashSlot* target = nullptr;
  int minDepth = 0;
  for (uint64_t k = 0; k < 3; ++k) {
    HashSlot& slot = table[(home + k) % n].slot[1];
    HashEntry s = read_slot(slot);
    // An empty slot, or one left by another search age, is taken at once whatever its depth, even
    // if it holds this same position searched deeper.
    if (s.key == 0 || (s.age() != 0 && s.age() != a)) {
      write_slot(slot, e);
      count(stats, &Statistics::hashInserts);
      count(stats, &Statistics::hashFilled);
      return;
    }
    if (s.key == e.key) {
      // The same position: keep the newer move even when the entry stays.
      if (e.hasMove()) {
        // Only the three move bytes change. The check word must be rebuilt from the new data, or
        // the slot would no longer decode to its key.
        uint64_t data = (s.pack() & ~MoveBytesMask) | (e.pack() & MoveBytesMask);
        slot.data.store(data, std::memory_order_relaxed);
        slot.check.store(s.key ^ data, std::memory_order_relaxed);
      }
      if (s.depthValue() <= d) {
        write_slot(slot, e);
        count(stats, &Statistics::hashReplaced);
        return;
      }
    }
    // Otherwise the shallowest slot not deeper than the new entry; learned
    // (age 0) slots are never taken by another position.
    const int sd = s.depthValue();
    if (k == 0) {
      if (s.age() == 0) {
        // Above any depthValue, which is at most 1023, so a later slot that is not learned can
        // still become the minimum.
        minDepth = 10000;
      } else {
        minDepth = sd;
        if (sd <= d) target = &slot;
      }
    } else if (s.age() != 0 && sd < minDepth) {
      minDepth = sd;
      if (sd <= d) target = &slot;
    }
  }
  // With a new depth of 20 and slot depths 24, 12 and 16, the second slot is replaced. With no
  // target, the entry still lives in slot 0 of its home bucket.
  if (target) {
    write_slot(*target, e);
    count(stats, &Statistics::hashReplaced);
  } else {
    count(stats, &Statistics::hashNotStored);
  }
}

// On a miss, out is left untouched. Its key is never filled in, and a key of 0 always misses
// because it would match empty slots.
int HashTable::probe(uint64_t key, int alpha, int beta, int ply, int depth, HashEntry& out) {
  if (!table) return HashMiss;
  const uint64_t n = uint64_t(buckets);
  const uint64_t home = homeBucket(key);
  auto copy_out = [&out](const HashEntry& e) {
    out.score = e.score;
    out.depth = e.depth;
    out.flags = e.flags;
    out.from = e.from;
    out.to = e.to;
    out.promotion = e.promotion;
  };

  bool found = false;
  bool deep = false;
  HashEntry e = read_slot(table[home].slot[0]);
  if (key != 0 && e.key == key) {
    copy_out(e);
    found = true;
    deep = e.depthValue() >= depth;
  }
  for (uint64_t k = 0; !deep && k < 3; ++k) {
    e = read_slot(table[(home + k) % n].slot[1]);
    if (key == 0 || e.key != key) continue;
    copy_out(e);
    // The first matching second slot ends the walk, even when too shallow. Its move is in out, but
    // its score is still in stored form, not adjusted for ply.
    if (e.depthValue() < depth) return HashFoundUnusable;
    deep = true;
  }
  if (!deep) return found ? HashFoundUnusable : HashMiss;

  // This must come before the comparisons below, since alpha and beta are relative to the root and
  // a stored mate score is not.
  out.score = int16_t(score_from_hash(out.score, ply));
  switch (out.bound()) {
    case HashUpper:
      // An upper bound settles the node only at or below alpha: a score of 30 does so with alpha
      // 50, but not with alpha 20.
      return out.score <= alpha ? HashFoundUpper : HashFoundUnusable;
    case HashLower:
      return out.score >= beta ? HashFoundLower : HashFoundUnusable;
    case HashExact:
      return HashFoundExact;
    default:
      return HashFoundUnusable;
  }
}
