// The shared position cache.
#include "search/poscache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "search/scoring.h"
#include "search/table_memory.h"

// Backs the shared table with one heap block. Before allocate and after release, probes miss and
// stores do nothing. A store overwrites whatever its index selects, so positions sharing an index
// displace each other.
PositionCache position_cache;

namespace {

template <typename T>
inline T load_relaxed(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename T>
inline void store_relaxed(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

// The score as the 64-bit word XORed into the key.
inline uint64_t score_word(int score) { return uint64_t(int64_t(score)); }

}  // namespace

bool PositionCache::allocate() {
  // A repeated call keeps the table and its contents.
  if (entries) return true;
  void* p = allocate_table(sizeof(PositionCacheEntry) * Entries);
  if (!p) {
    std::cerr << "Error: cannot allocate the position cache: " << std::strerror(ENOMEM) << std::endl;
    return false;
  }
  entries = static_cast<PositionCacheEntry*>(p);
  clear();
  return true;
}

void PositionCache::release() {
  // No thread may still be probing or storing, since the block goes at once.
  std::free(entries);
  entries = nullptr;
}

void PositionCache::clear() {
  if (!entries) return;
  for (uint32_t i = 0; i < Entries; ++i) {
    PositionCacheEntry& e = entries[i];
    store_relaxed(e.scoreKey, uint64_t(0));
    store_relaxed(e.moveKey, uint64_t(0));
    // Zeros alone would not mean empty: score 0 under key 0 would match code 0.
    store_relaxed(e.score, int(NoScore));
    store_relaxed(e.move, Move(NullMove));
  }
}

bool PositionCache::probeScore(HashCode code, int& score) const {
  if (!entries) return false;
  const PositionCacheEntry& e = entryFor(code);
  // Loaded once, so the score checked against the key is the one returned.
  const int s = load_relaxed(e.score);
  if (s == NoScore || (load_relaxed(e.scoreKey) ^ score_word(s)) != code) return false;
  score = s;
  return true;
}

void PositionCache::storeScore(HashCode code, int score) {
  if (!entries) return;
  PositionCacheEntry& e = entryFor(code);
  store_relaxed(e.score, score);
  // Score -1 widens to 64 one bits, so the key stored is code inverted; the probe inverts it back.
  store_relaxed(e.scoreKey, code ^ score_word(score));
}

Move PositionCache::probeMove(HashCode code) const {
  if (!entries) return NullMove;
  const PositionCacheEntry& e = entryFor(code);
  const Move m = load_relaxed(e.move);
  // Empty halves need no test of their own: even a match returns NullMove.
  if ((load_relaxed(e.moveKey) ^ m) != code) return NullMove;
  return m;
}

void PositionCache::storeMove(HashCode code, Move move) {
  if (!entries) return;
  PositionCacheEntry& e = entryFor(code);
  store_relaxed(e.move, move);
  store_relaxed(e.moveKey, code ^ move);
}
