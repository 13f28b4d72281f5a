// The position cache: one table shared by every search thread that keeps, per
// position, the positional score of the evaluation and the best capture the
// quiescence search found there.
//
// No lock guards it. Each half of an entry stores its key XORed with its data
// (scoreKey = key ^ score, moveKey = key ^ move), and every field is
// read and written as one relaxed atomic word, so a half torn between two
// writers decodes to a key that matches no position and counts as a miss.
// The two halves are written independently.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/types.h"

// Entry layout (32 bytes):
//   scoreKey  key XOR score (sign-extended); the key is position_cache_key
//   moveKey   key XOR move
//   score     positional score; NoScore when empty; a value above 9999 is a
//             lazy bound stored as bound + 20000
//   move      best capture; NullMove when empty
struct PositionCacheEntry {
  uint64_t scoreKey;
  uint64_t moveKey;
  int score;
  Move move;
};

// The cache's key of a position: its hash code with both castle statuses
// mixed in. The hash code alone gives the statuses "castled king side",
// "castled queen side" and "may not castle" one code (books, learn files and
// ECO data rely on that), but the evaluation scores them differently.
inline HashCode position_cache_key(const Board& board) {
  return board.state.hashCode ^ (uint64_t(board.state.castleStatus[White]) * 0x9E3779B97F4A7C15ull) ^
         (uint64_t(board.state.castleStatus[Black]) * 0xC2B2AE3D27D4EB4Full);
}

class PositionCache {
 public:
  static constexpr uint32_t Entries = 131072;  // 4 MiB
  static constexpr uint32_t IndexMask = Entries - 1;
  // Stored scores above this are lazy bounds offset by LazyOffset.
  static constexpr int MaxExactScore = 9999;
  static constexpr int LazyOffset = 20000;

  // Allocates the table (once) and fills it with empty entries. Returns false,
  // after a message on the error stream, when the memory is not available.
  bool allocate();
  void release();
  void clear();
  bool allocated() const { return entries != nullptr; }

  // The stored score of the position, when the score half is valid.
  bool probeScore(HashCode code, int& score) const;
  void storeScore(HashCode code, int score);
  // The stored move, NullMove when the move half is not valid.
  Move probeMove(HashCode code) const;
  void storeMove(HashCode code, Move move);
  // Starts loading the position's entry ahead of its probe.
  void prefetch(HashCode code) const {
    if (entries) __builtin_prefetch(&entryFor(code));
  }

 private:
  PositionCacheEntry& entryFor(HashCode code) const { return entries[uint32_t(code) & IndexMask]; }

  PositionCacheEntry* entries = nullptr;
};

extern PositionCache position_cache;
