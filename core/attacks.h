// Board geometry as square sets, the bit scan and population count, and the
// magic lookups of sliding attacks.
//
// Three groups of tables:
//  1. Fixed tables (step and pawn attacks, masks, rays, en-passant capture
//     squares, magic multipliers, masks and shifts). They are constant data
//     built at compile time, so any code may read them during static
//     initialisation without an ordering hazard.
//  2. BitScanTable, (re)filled by init_bit_scan(). It is constant-initialised
//     with its final values as well; first_square() does not depend on it.
//  3. Directions and the two sliding-attack stores, filled by
//     init_attack_tables() (which calls init_magic_tables()). attacks.cpp also
//     calls it from its own static initialiser, so programs that never call it
//     (tools, tests) work too; the calls are idempotent. Static initialisers of
//     other files must not use these tables (their order is unspecified).
// After start-up every table is read-only and shared by all threads unlocked.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/types.h"

// Sizes of the sliding-attack stores: one slice of 2^n entries per square,
// n being the number of squares in the square's mask.
constexpr int BishopStoreSize = 5248;
constexpr int RookStoreSize = 102400;

// Group 1: fixed tables.
extern const Bitboard KnightAttacks[64];
extern const Bitboard KingAttacks[64];
// [square][side]: the squares from which a pawn of that side attacks the
// square (equally, the squares a pawn of the other side on it attacks).
extern const Bitboard PawnAttacks[64][2];
extern const Bitboard FileMask[8];    // a-file = 0
extern const Bitboard RankMask[8];    // rank 1 = 0
extern const Bitboard FileUp[64];     // rays, start square excluded: +8
extern const Bitboard FileDown[64];   // -8
extern const Bitboard RankRight[64];  // +1
extern const Bitboard RankLeft[64];   // -1
extern const Bitboard DiagNE[64];     // +9
extern const Bitboard DiagNW[64];     // +7
extern const Bitboard DiagSE[64];     // -7
extern const Bitboard DiagSW[64];     // -9
// [file][side]: squares beside a pawn of that side that has just made a
// double step on that file, where an enemy pawn could take it en passant.
extern const Bitboard EpCaptureSquares[8][2];
extern const Bitboard RookMask[64];  // relevant occupancy, edges excluded
extern const Bitboard BishopMask[64];
// Magic multipliers per square: [0] multiplies the low half, [1] the high half.
extern const uint32_t RookMagic[64][2];
extern const uint32_t BishopMagic[64][2];
extern const int RookShift[64];  // 32 - squares in the mask
extern const int BishopShift[64];

// Group 2.
extern int BitScanTable[32];  // bit number by de Bruijn index

// Group 3.
// Step from one square to another, 0 if none; bytes keep the table in 4 KB of cache.
extern int8_t Directions[64][64];
extern Bitboard BishopAttackStore[BishopStoreSize];
extern Bitboard RookAttackStore[RookStoreSize];
extern const Bitboard* BishopSlice[64];  // start of each square's slice
extern const Bitboard* RookSlice[64];

// The same lookup data of one square packed together (group 3): a lookup
// reads one entry instead of four tables, one cache line at most.
// Every member has an initialiser so that the arrays are constant-initialised:
// a dynamic initialiser could run after a tool's early init_magic_tables().
struct alignas(32) MagicEntry {
  Bitboard mask;
  uint32_t magic[2] = {0, 0};
  const Bitboard* slice = nullptr;
  int shift = 0;
};
extern MagicEntry RookMagics[64];
extern MagicEntry BishopMagics[64];

void init_bit_scan();
void init_attack_tables();  // Directions, then init_magic_tables()
void init_magic_tables();

// Lowest square of a set; InvalidSquare (127) for the empty set.
inline int first_square(const Bitboard& b) { return b.bits ? __builtin_ctzll(b.bits) : InvalidSquare; }

// Takes the lowest square out of a non-empty set and returns it: the walk
// over a set, lowest square first.
inline int pop_square(Bitboard& b) {
  const int sq = __builtin_ctzll(b.bits);
  b.bits &= b.bits - 1;
  return sq;
}

// Number of squares in a set.
inline int bit_count(const Bitboard& b) {
#if defined(__POPCNT__) && UINTPTR_MAX > 0xFFFFFFFFu
  return __builtin_popcountll(b.bits);
#elif defined(__POPCNT__) || defined(__ARM_NEON)
  return __builtin_popcount(b.lo()) + __builtin_popcount(b.hi());
#elif UINTPTR_MAX > 0xFFFFFFFFu
  // Without a population-count instruction the builtin is a library call;
  // the parallel count over the whole word stays inline.
  uint64_t x = b.bits - ((b.bits >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
#else
  // The same count on both halves at once. Each byte holds at most 8 per
  // half, so the two halves add without carry.
  uint32_t x = b.lo() - ((b.lo() >> 1) & 0x55555555u);
  uint32_t y = b.hi() - ((b.hi() >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  y = (y & 0x33333333u) + ((y >> 2) & 0x33333333u);
  x = ((x + (x >> 4)) & 0x0F0F0F0Fu) + ((y + (y >> 4)) & 0x0F0F0F0Fu);
  return int((x * 0x01010101u) >> 24);
#endif
}

// The magic index is built from two 32-bit products so that the 32-bit target
// needs no 64-bit multiplication.
inline Bitboard rook_attacks(int sq, const Bitboard& occupancy) {
  const MagicEntry& e = RookMagics[sq];
  const Bitboard relevant = occupancy & e.mask;
  return e.slice[(relevant.lo() * e.magic[0] ^ relevant.hi() * e.magic[1]) >> e.shift];
}

inline Bitboard bishop_attacks(int sq, const Bitboard& occupancy) {
  const MagicEntry& e = BishopMagics[sq];
  const Bitboard relevant = occupancy & e.mask;
  return e.slice[(relevant.lo() * e.magic[0] ^ relevant.hi() * e.magic[1]) >> e.shift];
}

inline Bitboard queen_attacks(int sq, const Bitboard& occupancy) {
  return rook_attacks(sq, occupancy) | bishop_attacks(sq, occupancy);
}

// Bishop attacks by stepping along the diagonals; equals bishop_attacks().
Bitboard bishop_attacks_by_rays(int sq, const Bitboard& occupancy);
